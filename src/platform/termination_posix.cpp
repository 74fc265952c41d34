#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/messages.h"
#include "platform/posix_handles.h"

namespace platform {

namespace {

// The one thing a signal handler may touch: the pipe's writing end.
volatile sig_atomic_t signalWriteEnd = -1;

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (signalWriteEnd >= 0) {
        const ssize_t n = ::write(signalWriteEnd, &byte, 1);  // a full pipe already holds a request
        (void)n;
    }
    errno = saved;
}

class PosixTerminationRequests : public TerminationRequests {
public:
    PosixTerminationRequests() {
        int fds[2];
        posix::checkPosix(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), messages::kNoTerminationPipe);
        readEnd_.reset(fds[0]);
        writeEnd_.reset(fds[1]);
        signalWriteEnd = fds[1];
        struct sigaction act = {};
        act.sa_handler = onTerminationSignal;
        ::sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        for (int s : kSignals) ::sigaction(s, &act, nullptr);
    }

    ~PosixTerminationRequests() override {
        struct sigaction act = {};
        act.sa_handler = SIG_DFL;
        ::sigemptyset(&act.sa_mask);
        for (int s : kSignals) ::sigaction(s, &act, nullptr);
        signalWriteEnd = -1;
    }

    int fd() const override { return readEnd_.get(); }
    void* event() const override { return nullptr; }

    void drain() override {
        char buf[64];
        while (::read(readEnd_.get(), buf, sizeof buf) > 0) {
        }
    }

    void post() noexcept override {
        const char byte = 1;
        const ssize_t n = ::write(writeEnd_.get(), &byte, 1);  // a full pipe already holds a request
        (void)n;
    }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
    posix::Fd readEnd_, writeEnd_;
};

} // namespace

std::unique_ptr<TerminationRequests> watchTerminationRequests() {
    return std::make_unique<PosixTerminationRequests>();
}

void endProcessNow() noexcept { std::_Exit(0); }

} // namespace platform

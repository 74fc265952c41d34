#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace platform {

namespace {

// The one thing a signal handler may touch: the pipe's writing end.
volatile sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (writeEnd >= 0) {
        const ssize_t n = ::write(writeEnd, &byte, 1);  // a full pipe already holds a request
        (void)n;
    }
    errno = saved;
}

class PosixTerminationRequests : public TerminationRequests {
public:
    PosixTerminationRequests() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw Error(errno, "cannot make the termination pipe");
        writeEnd = fds_[1];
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
        writeEnd = -1;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    int fd() const override { return fds_[0]; }

    void drain() override {
        char buf[64];
        while (::read(fds_[0], buf, sizeof buf) > 0) {
        }
    }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
    int fds_[2] = {-1, -1};
};

} // namespace

std::unique_ptr<TerminationRequests> watch_termination_requests() {
    return std::make_unique<PosixTerminationRequests>();
}

} // namespace platform

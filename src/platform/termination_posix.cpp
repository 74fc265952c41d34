#include "platform/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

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

// The signals are blocked in the thread that watches for them (the main thread, before any other
// starts) and so in every thread started after it, and a thread of ours takes them with sigwait:
// no handler runs for them at all. The Firebird client library installs handlers of its own for
// them that shut its engine down, which would fail a backup under way; the program's end must wait
// for that backup instead. A thread that started before, and does not block them, still reaches
// our handler.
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

        sigset_t set;
        ::sigemptyset(&set);
        for (int s : kSignals) ::sigaddset(&set, s);
        if (::pthread_sigmask(SIG_BLOCK, &set, &previousMask_) != 0) return;
        masked_ = true;
        try {
            taker_ = std::thread([this, set] {
                for (;;) {
                    int signal = 0;
                    if (::sigwait(&set, &signal) != 0) continue;
                    if (stopping_) return;
                    post();
                }
            });
        } catch (const std::system_error&) {
            // No thread: the signals are left to the handler.
            ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
            masked_ = false;
        }
    }

    ~PosixTerminationRequests() override {
        if (taker_.joinable()) {
            stopping_ = true;
            ::pthread_kill(taker_.native_handle(), kSignals[0]);
            taker_.join();
        }
        if (masked_) ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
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
    sigset_t previousMask_{};
    bool masked_ = false;
    std::atomic<bool> stopping_{false};
    std::thread taker_;
};

} // namespace

std::unique_ptr<TerminationRequests> watchTerminationRequests() {
    return std::make_unique<PosixTerminationRequests>();
}

void endProcessNow() noexcept { std::_Exit(0); }

} // namespace platform

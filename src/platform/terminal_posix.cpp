#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix_handles.h"

namespace platform {

void leaveTerminal() noexcept {
    // gbak reads its answer from stdin only when it cannot open /dev/tty, so both must go.
    posix::Fd null(::open("/dev/null", O_RDONLY));
    if (null.get() == STDIN_FILENO)
        null.release();  // stdin was closed: the null device took its place
    else if (null)
        ::dup2(null.get(), STDIN_FILENO);

    const posix::Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty) return;  // no controlling terminal: nothing to give up
    // A session leader that gives up its terminal hangs up the terminal's foreground group, which
    // may be this process; that hang-up is not meant for it.
    const bool leader = ::getsid(0) == ::getpid();
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    if (leader) ::sigaction(SIGHUP, &ignore, &previous);
    ::ioctl(tty.get(), TIOCNOTTY);
    if (leader) ::sigaction(SIGHUP, &previous, nullptr);
}

} // namespace platform

#include "fbservice/client_library.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fbservice::detail {

// Since Firebird 3 the one client library also carries embedded use (through its Engine provider),
// so the embedded switch names the same file.
std::vector<std::string> default_client_libraries(bool /*embedded*/) { return {"libfbclient.so.2"}; }

void keep_off_terminal() noexcept {
    // gbak reads its answer from stdin only when it cannot open /dev/tty, so both must go.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null > STDIN_FILENO) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;  // no controlling terminal: nothing to give up
    // A session leader that gives up its terminal hangs up the terminal's foreground group, which
    // may be this process; that hang-up is not meant for it.
    const bool leader = ::getsid(0) == ::getpid();
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    if (leader) ::sigaction(SIGHUP, &ignore, &previous);
    ::ioctl(tty, TIOCNOTTY);
    if (leader) ::sigaction(SIGHUP, &previous, nullptr);
    ::close(tty);
}

} // namespace fbservice::detail

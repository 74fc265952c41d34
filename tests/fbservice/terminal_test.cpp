// The embedded engine runs a restore inside our process, and when the backup file ends early gbak
// asks for the next volume on the process's terminal: it opens /dev/tty itself whenever stdin is
// not one, and waits for a line. A process that has left its terminal at start-up, as main() does
// with platform::leaveTerminal(), must not wait there. The restore runs in a child started in a
// session of its own whose controlling terminal is a pseudo-terminal that nobody types into, with
// a stdin that never ends; the parent gives it a minute.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>  // posix_openpt and the pseudo-terminal calls
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "platform/terminal.h"
#include "support/support.h"

namespace {

const char* const kChildFolder = "VORUN_TERMINAL_CHILD_FOLDER";

bool readsNullDevice(int fd) {
    struct stat in = {};
    struct stat null = {};
    return ::fstat(fd, &in) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) &&
           in.st_rdev == null.st_rdev;
}

bool hasControllingTerminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    ::close(tty);
    return true;
}

TEST(Terminal, CutBackupFileFailsAtOnceInAProcessWithATerminal) {
    testsupport::DriveRoot drives("c");  // the child inherits VORUN_DRIVES
    const std::string folder = drives.drive('c');
    testsupport::createDatabase(folder + "/shop.fdb", 2000, false);
    {
        fbservice::ClientLibrary library;
        fbservice::BackupRequest b;
        b.clientLibrary = &library;
        b.user = "sysdba";
        b.password = "not-checked-by-embedded";
        b.database = folder + "/shop.fdb";
        b.backupFile = folder + "/shop.fbk";
        b.run();
    }
    const std::string whole = testsupport::readFile(folder + "/shop.fbk");
    ASSERT_GT(whole.size(), 20000u);
    testsupport::writeFile(folder + "/cut.fbk", whole.substr(0, whole.size() / 2));

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    const std::string log = folder + "/child.log";
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(logFd, 0);
    ASSERT_EQ(::setenv(kChildFolder, folder.c_str(), 1), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec. A session leader without a terminal that
        // opens one gets it as its controlling terminal.
        ::setsid();
        const int tty = ::open(terminal.c_str(), O_RDWR);
        if (tty < 0) ::_exit(120);
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        ::execl("/proc/self/exe", "test_fbservice", "--gtest_also_run_disabled_tests",
                "--gtest_filter=TerminalChild.DISABLED_RestoreOfCutBackupFile", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::unsetenv(kChildFolder);
    ::close(input[0]);
    ::close(logFd);
    ASSERT_GT(child, 0);

    // The write end of stdin and the terminal stay open for as long as the child runs.
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 600 && !ended; ++waited) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string screen;  // what the child wrote on its terminal
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        char buffer[4096];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) screen.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(input[1]);
    ::close(master);

    const std::string output = testsupport::readFile(log);
    ASSERT_TRUE(ended) << "the restore waited on the terminal for a minute; the terminal shows:\n"
                       << screen << "\nthe child's output:\n" << output;
    // 0 only from the child's own verdict: a passed test (see its end).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

// Run only by the test above, as its child.
TEST(TerminalChild, DISABLED_RestoreOfCutBackupFile) {
    const char* folder = std::getenv(kChildFolder);
    ASSERT_NE(folder, nullptr) << "runs only as the child of Terminal.CutBackupFileFailsAtOnceInAProcessWithATerminal";
    // The situation the test is about, or it would prove nothing.
    ASSERT_TRUE(hasControllingTerminal());
    struct stat in = {};
    ASSERT_EQ(::fstat(STDIN_FILENO, &in), 0);
    ASSERT_TRUE(S_ISFIFO(in.st_mode));

    platform::leaveTerminal();  // as main() does at start-up
    EXPECT_FALSE(hasControllingTerminal());
    EXPECT_TRUE(readsNullDevice(STDIN_FILENO));

    fbservice::ClientLibrary library;
    fbservice::RestoreRequest r;
    r.clientLibrary = &library;
    r.protocol = fbservice::Protocol::Local;
    r.user = "sysdba";
    r.password = "not-checked-by-embedded";
    r.database = std::string(folder) + "/cut.fdb";
    r.backupFile = std::string(folder) + "/cut.fbk";
    bool finished = false;
    r.onFinished = [&] { finished = true; };
    try {
        r.run();
        ADD_FAILURE() << "the restore of a cut backup file succeeded";
    } catch (const fbservice::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(fbservice::messages::kBackupFileCut, 0), 0u) << e.what();
    }
    EXPECT_FALSE(finished);

    // The engine is known to crash now and then in the exit teardown of a process it served
    // (main() skips that teardown too), so the verdict leaves the process here. A failed ASSERT
    // above returns early and ends the process the ordinary way, with a failure.
    std::fflush(nullptr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace

#endif // _WIN32

// One copy per user: the lock decides, and dies with its holder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/instance.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// A private runtime folder for the scope (none for an empty path), so no real lock of a running
// program is touched.
testsupport::ScopedEnv runtimeDir(const std::string& path) {
    return {"XDG_RUNTIME_DIR", path.empty() ? std::nullopt : std::optional<std::string>(path)};
}

// A child that takes the lock, says so through a pipe, and waits to be killed.
pid_t holder(const std::string& name) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto lock = platform::acquireSingleInstance(name);
        const char said = lock ? '1' : '0';
        if (::write(fds[1], &said, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    char got = 0;
    const bool ok = ::read(fds[0], &got, 1) == 1 && got == '1';
    ::close(fds[0]);
    if (!ok && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

TEST(Instance, SecondCopyRefusedUntilTheFirstDies) {
    testsupport::TempDir dir;
    const auto env = runtimeDir(dir.path());

    const pid_t child = holder("vorun_backup");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(fs::exists(dir / "vorun_backup.lock"));
    EXPECT_EQ(platform::acquireSingleInstance("vorun_backup"), nullptr);
    EXPECT_EQ(platform::acquireSingleInstance("vorun_backup"), nullptr);  // refusing leaves no hold
    EXPECT_NE(platform::acquireSingleInstance("other_program"), nullptr);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    // The file is still there; it is the lock that counts.
    EXPECT_TRUE(fs::exists(dir / "vorun_backup.lock"));
    auto lock = platform::acquireSingleInstance("vorun_backup");
    EXPECT_NE(lock, nullptr);
}

TEST(Instance, HeldUntilDestroyedInThisProcessToo) {
    testsupport::TempDir dir;
    const auto env = runtimeDir(dir.path());
    auto first = platform::acquireSingleInstance("vorun_backup");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(platform::acquireSingleInstance("vorun_backup"), nullptr);
    // Another tool sees the same lock.
    EXPECT_NE(testsupport::run("flock -n " + testsupport::shellQuote(dir / "vorun_backup.lock") + " true"), 0);
    first.reset();
    EXPECT_EQ(testsupport::run("flock -n " + testsupport::shellQuote(dir / "vorun_backup.lock") + " true"), 0);
    EXPECT_NE(platform::acquireSingleInstance("vorun_backup"), nullptr);
}

TEST(Instance, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    testsupport::TempDir dir;
    const auto env = runtimeDir(dir.path());
    auto lock = platform::acquireSingleInstance("vorun_backup");
    ASSERT_NE(lock, nullptr);

    // The pipe's write end closes on exec, so the read below returns once the program runs (before
    // that, the forked copy still shares every descriptor).
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(fds[1]);
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), 0);
    ::close(fds[0]);
    lock.reset();
    auto again = platform::acquireSingleInstance("vorun_backup");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_NE(again, nullptr) << "the lock descriptor leaked into an executed program";
}

// Without a runtime folder the lock lives in the user's own state folder. Nothing another user can
// make in /tmp first (a folder, a link) keeps the program from starting.
TEST(Instance, WithoutARuntimeFolderTheLockIsInTheUsersStateFolder) {
    const auto env = runtimeDir("");
    testsupport::TempDir state;
    ::chmod(state.path().c_str(), 0700);
    const testsupport::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    const std::string name = "vorun-test-" + std::to_string(::getpid());
    testsupport::TempDir planted;
    const std::string tmpFolder = "/tmp/" + name + "-" + std::to_string(::getuid());
    fs::create_symlink(planted.path(), tmpFolder);
    {
        auto lock = platform::acquireSingleInstance(name);
        ASSERT_NE(lock, nullptr);
        struct stat st {};
        ASSERT_EQ(::lstat((state / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::exists(state / name + "/" + name + ".lock"));
        EXPECT_EQ(platform::acquireSingleInstance(name), nullptr);
    }
    EXPECT_TRUE(testsupport::listDir(planted.path()).empty());
    fs::remove(tmpFolder);

    // A state folder that others may write is not trusted with the lock.
    fs::remove_all(state / name);
    fs::create_directory(state / name);
    ::chmod((state / name).c_str(), 0777);
    EXPECT_EQ(platform::acquireSingleInstance(name), nullptr);
}

// The copy holding the lock gives its embedded engine a lock folder of its own beside the lock
// file, private to the user and emptied of what an earlier copy left there, whatever folder the
// environment named.
TEST(Instance, TheEngineGetsALockFolderOfThisCopysOwnEmptiedOfAnEarlierCopysTables) {
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    const auto env = runtimeDir(dir.path());
    const testsupport::ScopedEnv shared("FIREBIRD_LOCK", std::string("/tmp/firebird"));
    const fs::path folder = fs::path(dir.path()) / "vorun_backup-firebird";
    fs::create_directories(folder);
    testsupport::writeFile(folder / "fb_lock_00fe0000000000004b43a70000000000", "an earlier copy's table");

    auto lock = platform::acquireSingleInstance("vorun_backup");
    ASSERT_NE(lock, nullptr);
    platform::useOwnEngineLockFolder(*lock);

    ASSERT_NE(std::getenv("FIREBIRD_LOCK"), nullptr);
    EXPECT_EQ(std::string(std::getenv("FIREBIRD_LOCK")), folder.string());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

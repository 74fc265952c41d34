// The sweep's listings seen from the outside, through the kernel's file events (inotify).
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "schedule_fixture.h"

namespace {

namespace fs = std::filesystem;
using schedtest::at;
using schedtest::Window;
using testsupport::exists;

// The first reading between 12:00 and 12:59, before the backup folder is set.

class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// Counts the times a folder itself is opened, as a listing does.
class FolderOpens {
public:
    explicit FolderOpens(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
    }
    ~FolderOpens() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    int take() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        ssize_t len;
        while ((len = ::read(fd_, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + len;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if ((e->mask & IN_OPEN) && (e->mask & IN_ISDIR) && e->len == 0) ++n;
                p += sizeof(inotify_event) + e->len;
            }
        return n;
    }

private:
    int fd_;
};

// Started between 12:00 and 12:59, the first reading fires the hour event for 12 before
// FormCreate has set the backup folder: that sweep has no folder, so it lists and deletes nothing,
// neither in the current folder nor in the backup folder of drive C.
TEST(SweepBeforeBackupFolder, FirstReadingAtNoonListsAndDeletesNothing) {
    Window w;
    const std::string inBackup = w.putArchive("2401010000 deliver_center.zip");
    testsupport::TempDir cwd;
    const std::string inCwd = cwd / "2401010000 deliver_center.zip";
    testsupport::writeFile(inCwd, "PK");
    CurrentFolder here(cwd.path());

    FolderOpens cwdOpens(cwd.path()), backupOpens(w.backupFolder());
    ASSERT_TRUE(cwdOpens.watching() && backupOpens.watching());
    std::vector<std::string> probe;
    platform::listFiles(cwd.path() + "/", "*.zip", probe);
    ASSERT_EQ(cwdOpens.take(), 1) << "the watch does not see a listing";

    w.build(at(2024, 1, 15, 12, 30));
    EXPECT_EQ(w.win->controls.clock.hour(), 12);
    EXPECT_EQ(w.win->state().backupFolder, "c:\\VORUN_BACKUP\\");
    EXPECT_EQ(cwdOpens.take(), 0) << "the current folder was listed";
    EXPECT_EQ(backupOpens.take(), 0) << "the backup folder was listed";
    EXPECT_TRUE(exists(inBackup));
    EXPECT_TRUE(exists(inCwd));
    EXPECT_TRUE(w.shell.boxes.empty());
}

} // namespace

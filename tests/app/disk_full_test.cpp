// The backup folder on a small file system (a tmpfs mounted for the test, so it runs as root).
// A run for which the folder has too little room is refused before it writes anything, with the
// drive and the space in Korean. A disk filled by someone else during the run fails its archive
// with the archive box and a Korean reason, keeps the earlier archive byte for byte, leaves nothing
// under an archive's name and keeps the complete backup file, which the next start archives; the
// next run, once space is free, succeeds.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/free_space.h"
#include "core/texts.h"
#include "fixture.h"
#include "zip/messages.h"

namespace {

using coretest::kStoreIni;

// A tmpfs over a folder for the life of the object; unmounted however the test ends.
class SmallFileSystem {
public:
    SmallFileSystem(std::string folder, const std::string& options) : folder_(std::move(folder)) {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::string& error() const { return error_; }
    // Mounted anew with other options (a larger size), keeping what it holds.
    bool remount(const std::string& options) {
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }
    struct statvfs space() const {
        struct statvfs s {};
        ::statvfs(folder_.c_str(), &s);
        return s;
    }

private:
    std::string folder_;
    std::string error_;
};

void writeBytes(const std::string& path, std::size_t n, bool append = false) {
    std::ofstream out(path, append ? std::ios::binary | std::ios::app : std::ios::binary);
    const std::string block(4096, 'f');
    for (std::size_t done = 0; done < n; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), n - done)));
    ASSERT_TRUE(out.good()) << path;
}

TEST(DiskFull, ArchiveThatDoesNotFitFailsInKoreanKeepsTheEarlierOneAndTheNextRunSucceeds) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs for the backup folder needs root";
    coretest::Harness app;
    coretest::makeStoreInstallation(app, 20000);
    app.writeIni(kStoreIni);
    const std::string folder = app.backupFolder();
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // Few inodes as well as few bytes: the ordering below depends on them.
    SmallFileSystem fs(folder, "size=16m,nr_inodes=64,mode=0777");
    if (!fs.error().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.error();

    app.start();
    const std::string database = app.drive('c') + "/vorun/vorundb.fdb";
    const std::string live = coretest::dataOf(database);

    // An earlier archive, with room to spare; its entry's size is the backup file's.
    app.clock.time = {2024, 1, 15, 14, 30, 0};
    app.w->onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    const std::string earlier = folder + "/2401151430 vorundb.zip";
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    const std::string earlierBytes = testsupport::readFile(earlier);
    const auto check = testsupport::checkZip(earlier);
    ASSERT_TRUE(check.failures.empty()) << check.failures;
    ASSERT_EQ(check.entries.size(), 1u);
    const std::size_t backupSize = check.entries[0].size;
    const std::size_t archiveSize = earlierBytes.size();
    ASSERT_GT(archiveSize, 8u * 4096) << "the archive is too small to fall short of it by whole pages";

    // Room for the backup file and half the archive. The follower's temporary archive, made while
    // the service writes, finds no inode left (so the backup file never competes with it for
    // bytes); once the service has finished, one inode is freed and the archive is written after
    // the backup file, into the half of its room.
    const std::size_t page = fs.space().f_frsize;
    const std::size_t free = static_cast<std::size_t>(fs.space().f_bavail) * page;
    // The run finds room enough when it looks (before its request): the disk fills as the request
    // starts, someone else's file growing into the room the run counted on; the filler takes its
    // inode now. After the request, two inodes come free: one for the backup file's completion
    // record, one for the archive.
    const std::size_t keep = backupSize + archiveSize / 2;
    ASSERT_GT(free, keep + page);
    writeBytes(folder + "/filler", 0);
    std::vector<std::string> spare;
    while (fs.space().f_ffree > 1) {
        spare.push_back(folder + "/spare" + std::to_string(spare.size()));
        writeBytes(spare.back(), 0);
        ASSERT_LT(spare.size(), 100u);
    }
    ASSERT_GE(spare.size(), 2u);
    bool filled = false;
    app.w->controls.activityLog.observe([&] {
        const auto& lines = app.w->controls.activityLog.lines();
        if (lines.empty()) return;
        if (lines.front().ends_with(texts::kLogBackupStarted) && !filled) {
            filled = true;
            writeBytes(folder + "/filler", (free - keep) / page * page, /*append=*/true);
        }
        if (lines.front().ends_with(texts::kLogBackupFinished)) {
            for (int i = 0; i < 2 && !spare.empty(); ++i) {
                ::unlink(spare.back().c_str());
                spare.pop_back();
            }
        }
    });

    app.clock.time = {2024, 1, 15, 15, 0, 0};
    app.w->onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, texts::kBackupFailedTitle);
    EXPECT_EQ(app.shell.boxes[0].text, zip::messages::kCannotWriteArchive + "\"c:\\VORUN_BACKUP\\2401151500 vorundb.zip\": " +
                                           std::strerror(ENOSPC));
    EXPECT_TRUE(filled);
    EXPECT_EQ(testsupport::readFile(earlier), earlierBytes);
    for (const std::string& name : app.backups())
        EXPECT_TRUE(name == "2401151430 vorundb.zip" || name.find(".zip") == std::string::npos) << name;
    // The backup file is whole and recorded so: the only copy of this backup, kept.
    const std::string leftover = folder + "/2401151500 vorundb.fbk";
    ASSERT_TRUE(testsupport::exists(leftover));
    ASSERT_TRUE(testsupport::exists(leftover + ".complete"));

    // Space again: the next run makes a whole archive of the live data.
    ::unlink((folder + "/filler").c_str());
    for (const std::string& name : spare) ::unlink(name.c_str());
    spare.clear();
    app.clock.time = {2024, 1, 15, 15, 30, 0};
    app.w->onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u) << app.shell.boxes.back().text;
    const std::string next = folder + "/2401151530 vorundb.zip";
    ASSERT_EQ(testsupport::zipEntries(next), std::vector<std::string>{"2401151530 vorundb.fbk"});
    testsupport::TempDir scratch;
    EXPECT_EQ(coretest::restoredData(testsupport::unzipEntry(next, "2401151530 vorundb.fbk", scratch.path()), scratch.path()),
              live);
    EXPECT_EQ(testsupport::readFile(earlier), earlierBytes);

    // The next start archives the kept backup file under its own stamp, and it restores.
    app.clock.time = {2024, 1, 15, 15, 40, 0};
    app.start();
    EXPECT_EQ(app.backups(), (std::vector<std::string>{"2401151430 vorundb.zip", "2401151500 vorundb.zip",
                                                       "2401151530 vorundb.zip"}));
    const std::string kept = folder + "/2401151500 vorundb.zip";
    const auto keptCheck = testsupport::checkZip(kept);
    EXPECT_TRUE(keptCheck.failures.empty()) << keptCheck.failures;
    testsupport::TempDir scratch2;
    EXPECT_EQ(coretest::restoredData(testsupport::unzipEntry(kept, "2401151500 vorundb.fbk", scratch2.path()), scratch2.path()),
              live);
}

// Free room around what a run needs (the database's size and twice the last archive's): just
// short of it, the run is refused before it asks the service for anything, with the drive and the
// space in Korean, and the folder is as it was; with it, the run goes ahead and succeeds.
TEST(DiskFull, RunWithoutRoomIsRefusedBeforeWritingAnything) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs for the backup folder needs root";
    coretest::Harness app;
    coretest::makeStoreInstallation(app, 20000);
    app.writeIni(kStoreIni);
    const std::string folder = app.backupFolder();
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    SmallFileSystem fs(folder, "size=24m,mode=0777");
    if (!fs.error().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.error();

    app.start();
    const std::string database = app.drive('c') + "/vorun/vorundb.fdb";
    app.clock.time = {2024, 1, 15, 14, 30, 0};
    app.w->onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    const std::size_t archiveSize = testsupport::readFile(folder + "/2401151430 vorundb.zip").size();
    const std::size_t needed = testsupport::readFile(database).size() + 2 * archiveSize;
    const std::size_t page = fs.space().f_frsize;

    struct Case {
        const char* label;
        std::size_t room;  // what is left free
        bool refused;
    };
    const Case cases[] = {{"a page short", (needed - 1) / page * page, true},
                          {"just enough", (needed + page - 1) / page * page, false}};
    int minute = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink((folder + "/filler").c_str());
        const std::size_t free = static_cast<std::size_t>(fs.space().f_bavail) * page;
        ASSERT_GT(free, c.room);
        writeBytes(folder + "/filler", free - c.room);
        ASSERT_EQ(static_cast<std::size_t>(fs.space().f_bavail) * page, c.room);
        const std::vector<std::string> before = app.backups();
        const std::size_t boxes = app.shell.boxes.size();
        app.w->controls.activityLog.clear();

        app.clock.time = {2024, 1, 15, 14, minute, 0};
        const std::string stamp = "24011514" + std::to_string(minute++);
        app.w->onBackupNowClicked();
        if (c.refused) {
            ASSERT_EQ(app.shell.boxes.size(), boxes + 1);
            EXPECT_EQ(app.shell.boxes.back().title, texts::kBackupFailedTitle);
            EXPECT_EQ(app.shell.boxes.back().text,
                      "C: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 " +
                          free_space::sizeText(needed, true) + ", 남은 공간: " + free_space::sizeText(c.room, false));
            // Nothing written, nothing asked of the service, the copy gone; the run counts as failed.
            EXPECT_EQ(app.backups(), before);
            EXPECT_TRUE(app.w->controls.activityLog.lines().empty());
            EXPECT_EQ(testsupport::listDir(app.drive('c') + "/vorun"),
                      (std::vector<std::string>{"fbclient.dll", "vorundb.fdb"}));
            EXPECT_FALSE(app.w->state().backupRunning);
            EXPECT_FALSE(app.w->controls.busyRing.visible());
            EXPECT_EQ(app.w->controls.trayIcon.healthState(), controls::HealthState::Failed);
        } else {
            ASSERT_EQ(app.shell.boxes.size(), boxes) << app.shell.boxes.back().text;
            EXPECT_EQ(testsupport::zipEntries(folder + "/" + stamp + " vorundb.zip"),
                      std::vector<std::string>{stamp + " vorundb.fbk"});
            EXPECT_EQ(app.w->controls.trayIcon.healthState(), controls::HealthState::Good);
        }
    }
}

} // namespace

namespace {

// The store database's copy is made beside the database, on the drive the shop's database grows
// on: with less room there than the copy and its reserve, the run is refused before the copy is
// made, with the drive and the figures, and the database's folder is as it was; once there is
// room, the next run succeeds.
TEST(DiskFull, StoreCopyWithoutRoomBesideTheDatabaseIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs for the database's folder needs root";
    coretest::Harness app;
    coretest::makeStoreInstallation(app, 20000);
    app.writeIni(kStoreIni);
    namespace fs = std::filesystem;
    const std::string vorun = app.drive('c') + "/vorun";
    testsupport::TempDir aside;
    fs::copy(vorun, aside.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::vector<std::string> installed = testsupport::listDir(vorun);
    const std::uintmax_t database = fs::file_size(vorun + "/vorundb.fdb");
    ASSERT_LT(database, 16u * 1024 * 1024);
    SmallFileSystem small(vorun, "size=48m,mode=0777");
    if (!small.error().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
    fs::copy(aside.path(), vorun, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    app.start();
    app.clock.time = {2024, 1, 15, 14, 30, 0};
    const auto page = small.space().f_frsize;
    const std::uintmax_t free = static_cast<std::uintmax_t>(small.space().f_bavail) * page;
    app.w->onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, texts::kBackupFailedTitle);
    EXPECT_EQ(app.shell.boxes[0].text, "C: 드라이브의 여유 공간이 부족하여 데이터베이스 사본을 만들지 않았습니다. 필요한 공간: 약 " +
                                           free_space::sizeText(free_space::neededForCopy(database), true) +
                                           ", 남은 공간: " + free_space::sizeText(free, false));
    EXPECT_EQ(testsupport::listDir(vorun), installed);
    EXPECT_EQ(app.backups(), std::vector<std::string>{});
    EXPECT_EQ(app.w->controls.trayIcon.healthState(), controls::HealthState::Failed);

    ASSERT_TRUE(small.remount("size=128m,mode=0777"));
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    app.w->onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u) << app.shell.boxes.back().text;
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151431 vorundb.zip"});
    EXPECT_EQ(testsupport::listDir(vorun), installed);
    EXPECT_EQ(app.w->controls.trayIcon.healthState(), controls::HealthState::Good);
}

} // namespace

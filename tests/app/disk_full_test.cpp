// The backup folder on a small file system (a tmpfs mounted for the test, so it runs as root): a
// run whose archive does not fit fails with the archive box and a Korean reason, keeps the
// earlier archive byte for byte, leaves nothing under an archive's name, and the next run, once
// space is free, succeeds.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/texts.h"
#include "fixture.h"
#include "zip/messages.h"

namespace {

constexpr const char* kStoreIni = "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n";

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
    struct statvfs space() const {
        struct statvfs s {};
        ::statvfs(folder_.c_str(), &s);
        return s;
    }

private:
    std::string folder_;
    std::string error_;
};

void writeBytes(const std::string& path, std::size_t n) {
    std::ofstream out(path, std::ios::binary);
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
    const std::size_t keep = backupSize + archiveSize / 2;
    ASSERT_GT(free, keep + page);
    writeBytes(folder + "/filler", (free - keep) / page * page);
    std::vector<std::string> spare;
    while (fs.space().f_ffree > 1) {
        spare.push_back(folder + "/spare" + std::to_string(spare.size()));
        writeBytes(spare.back(), 0);
        ASSERT_LT(spare.size(), 100u);
    }
    app.w->controls.activityLog.observe([&] {
        const auto& lines = app.w->controls.activityLog.lines();
        if (!lines.empty() && lines.front().ends_with(texts::kLogBackupFinished) && !spare.empty()) {
            ::unlink(spare.back().c_str());
            spare.pop_back();
        }
    });

    app.clock.time = {2024, 1, 15, 15, 0, 0};
    app.w->onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, texts::kBackupFailedTitle);
    EXPECT_EQ(app.shell.boxes[0].text, zip::messages::kCannotWriteArchive + "\"c:\\VORUN_BACKUP\\2401151500 vorundb.zip\": " +
                                           std::strerror(ENOSPC));
    EXPECT_EQ(testsupport::readFile(earlier), earlierBytes);
    for (const std::string& name : app.backups())
        EXPECT_TRUE(name == "2401151430 vorundb.zip" || name.find(".zip") == std::string::npos) << name;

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
}

} // namespace

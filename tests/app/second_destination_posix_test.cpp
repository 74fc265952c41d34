// The second destination on a read-only and on a full file system (a tmpfs mounted for the test,
// so it runs as root; without root a folder without write permission stands in for the read-only
// one, and the full one is skipped): the run succeeds, its archive stands, the log and the health
// say why the copy was not made, and nothing is left there.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/second_destination.h"
#include "core/texts.h"
#include "fixture.h"
#include "health/record.h"
#include "platform/messages.h"

namespace {

using coretest::kStoreIni;

// A tmpfs over a folder for the life of the object; unmounted however the test ends.
class Mount {
public:
    Mount(std::string folder, unsigned long flags, const std::string& options) : folder_(std::move(folder)) {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", flags, options.c_str()) != 0) error_ = std::strerror(errno);
    }
    ~Mount() {
        if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    std::string error_;
};

std::string failedLine(const App& w) {
    for (const std::string& line : w.controls.activityLog.lines())
        if (line.find(texts::kLogSecondCopyFailed) != std::string::npos) return line;
    return {};
}

class SecondCopyCannotWrite : public ::testing::Test {
protected:
    void SetUp() override {
        coretest::makeStoreInstallation(app, 300);
        std::filesystem::create_directories(folder);
    }
    // A run with SD on the folder; checks what every failed copy must leave, and returns the
    // reason the log gave.
    std::string run(int minute) {
        app.writeIni(std::string(kStoreIni) + "SD=" + folder + "\r\n");
        app.clock.time = {2024, 1, 15, 16, minute, 0};
        app.start();
        app.w->onBackupNowClicked();
        EXPECT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.back().text;
        EXPECT_TRUE(testsupport::checkZip(app.backupFolder() + "/24011516" + std::to_string(minute) + " vorundb.zip")
                        .failures.empty());
        EXPECT_EQ(app.w->health().state(), controls::HealthState::Good);
        const auto record = health::readRecord(app.exe / "backup_health.ini").second;
        EXPECT_TRUE(record && !record->copied);
        EXPECT_NE(app.w->controls.trayIcon.toolTip().find("\n두 번째 위치 복사 실패 24-01-15 16:" + std::to_string(minute)),
                  std::string::npos)
            << app.w->controls.trayIcon.toolTip();
        const std::string line = failedLine(*app.w);
        EXPECT_FALSE(line.empty());
        if (record) {
            EXPECT_NE(line.find(record->reason), std::string::npos) << line;
        }
        return line;
    }

    coretest::Harness app;
    testsupport::TempDir place;
    const std::string folder = place / "usb";
};

TEST_F(SecondCopyCannotWrite, ReadOnlyFolder) {
    std::unique_ptr<Mount> mount;
    if (::geteuid() == 0) {
        // Root passes every permission check: only a read-only file system stops it.
        mount = std::make_unique<Mount>(folder, MS_RDONLY, "size=1m,mode=0777");
        if (!mount->error().empty()) GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << mount->error();
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const std::string line = run(10);
    const std::string expected = platform::messages::kCannotCreate + second_destination::folderFor(folder) +
                                 "2401151610 vorundb.zip: " + std::strerror(::geteuid() == 0 ? EROFS : EACCES);
    EXPECT_NE(line.find(std::string(texts::kLogSecondCopyFailed) + expected), std::string::npos) << line;
    EXPECT_TRUE(testsupport::listDir(folder).empty());
    ::chmod(folder.c_str(), 0755);
}

TEST_F(SecondCopyCannotWrite, FullFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs for the second destination needs root";
    Mount mount(folder, 0, "size=256k,mode=0777");
    if (!mount.error().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    // An older copy there, and a file that takes all the room.
    testsupport::writeFile(folder + "/2401151500 vorundb.zip", "PK older");
    struct statvfs st {};
    ASSERT_EQ(::statvfs(folder.c_str(), &st), 0);
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string bytes(static_cast<std::size_t>(st.f_bavail) * st.f_frsize, 'f');
        filler.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string line = run(20);
    EXPECT_NE(line.find(std::string(texts::kLogSecondCopyFailed) + platform::messages::kCannotWrite +
                        second_destination::folderFor(folder) + "2401151620 vorundb.zip: " + std::strerror(ENOSPC)),
              std::string::npos)
        << line;
    EXPECT_EQ(testsupport::listDir(folder), (std::vector<std::string>{"2401151500 vorundb.zip", "filler"}));
    EXPECT_EQ(testsupport::readFile(folder + "/2401151500 vorundb.zip"), "PK older");
}

} // namespace

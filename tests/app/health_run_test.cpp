// The tray's health after real runs of the store profile (embedded Firebird): a good run, a run
// whose database is missing, a run into a read-only backup folder; the same state after a restart;
// the failure balloon only while the window is hidden; staleness as the clock moves on.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fixture.h"
#include "health/health.h"

namespace {

namespace fs = std::filesystem;
using coretest::Harness;
using controls::HealthState;

using coretest::kHint;

// The backup folder made read-only for the life of the object, its archives still there: bound
// read-only onto itself as root (permissions stop no one there), its mode otherwise.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        if (::geteuid() == 0) {
            if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                error_ = std::strerror(errno);
                return;
            }
            mounted_ = true;
            if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                error_ = std::strerror(errno);
        } else {
            fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, ec);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

constexpr const char* kStoreIniNoTrial = "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n";

class HealthOfRuns : public testing::Test {
protected:
    void SetUp() override {
        coretest::makeStoreInstallation(app, 25);
        app.writeIni(kStoreIniNoTrial);
        app.start();
    }
    App& w() { return *app.w; }
    const controls::TrayIcon& tray() { return w().controls.trayIcon; }
    // A new program over the same folders, as after a restart.
    void restart() {
        app.w.reset();
        app.start();
    }

    Harness app;
};

struct RunCase {
    const char* name;
    // Prepares the failure (none for a good run); the object it returns undoes it at the end.
    std::function<std::shared_ptr<void>(Harness&)> prepare;
    HealthState state;
    const char* tipFailurePrefix;  // the failure line's start, after its time; empty for a good run
};

TEST_F(HealthOfRuns, StateAfterARealRunAndAfterARestart) {
    const RunCase cases[] = {
        {"good", [](Harness&) { return std::shared_ptr<void>(); }, HealthState::Good, ""},
        {"missing database",
         [](Harness& h) {
             fs::rename(h.drive('c') + "/vorun/vorundb.fdb", h.drive('c') + "/vorun/moved.fdb");
             return std::shared_ptr<void>(nullptr, [&h](void*) {
                 fs::rename(h.drive('c') + "/vorun/moved.fdb", h.drive('c') + "/vorun/vorundb.fdb");
             });
         },
         HealthState::Failed, ""},
        {"read-only backup folder",
         [](Harness& h) -> std::shared_ptr<void> {
             auto ro = std::make_shared<ReadOnlyFolder>(h.backupFolder());
             if (!ro->error().empty()) return nullptr;
             return ro;
         },
         HealthState::Failed, ""},
    };
    int minute = 0;
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto undo = c.prepare(app);
        if (std::string(c.name) == "read-only backup folder" && !undo)
            GTEST_SKIP() << "cannot mount a read-only file system here";
        app.clock.time = {2024, 1, 15, 15, minute++, 0};
        app.shell.boxes.clear();
        w().onBackupNowClicked();

        EXPECT_EQ(tray().healthState(), c.state);
        const std::string tip = tray().toolTip();
        if (c.state == HealthState::Good) {
            ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
            const auto size = fs::file_size(app.backupFolder() + "/2401151500 vorundb.zip");
            EXPECT_EQ(tip, std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-15 15:00, " + health::formatSize(size));
        } else {
            // The box the run shows, and the same reason's first line in the tool tip.
            ASSERT_EQ(app.shell.boxes.size(), 1u);
            EXPECT_EQ(app.shell.boxes[0].title, "압축실패");
            const std::string failureLine = "\n백업 실패 24-01-15 15:0" + std::to_string(minute - 1) + ": " +
                                            health::shortReason(app.shell.boxes[0].text);
            EXPECT_NE(tip.find("\n백업 상태: 실패\n마지막 백업 24-01-15 15:00, "), std::string::npos) << tip;
            EXPECT_NE(tip.find(failureLine), std::string::npos) << tip;
        }
        restart();
        EXPECT_EQ(tray().healthState(), c.state);
        EXPECT_EQ(tray().toolTip(), tip);
    }
}

// The first run of an installation fails: failed, with no archive to tell of.
TEST_F(HealthOfRuns, FirstRunFailingShowsTheFailureAlone) {
    fs::remove(app.drive('c') + "/vorun/vorundb.fdb");
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(tray().healthState(), HealthState::Failed);
    EXPECT_EQ(tray().toolTip(), std::string(kHint) + "\n백업 상태: 실패\n백업 실패 24-01-15 14:30: " +
                                    health::shortReason(app.shell.boxes[0].text));
}

TEST_F(HealthOfRuns, FailureBalloonOnlyWhileHiddenBesidesTheBox) {
    const std::string database = app.drive('c') + "/vorun/vorundb.fdb";
    fs::rename(database, database + ".away");
    struct Step {
        const char* name;
        bool hidden;
        int balloons;
    };
    const Step steps[] = {{"shown", false, 0}, {"hidden in the tray", true, 1}, {"shown again", false, 1},
                          {"hidden again", true, 2}};
    int minute = 31;
    std::size_t boxes = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.hidden)
            w().onHideClicked();
        else if (!w().controls.window.visible())
            w().onTrayDoubleClicked();
        app.clock.time.minute = minute++;
        w().onBackupNowClicked();
        EXPECT_EQ(app.shell.boxes.size(), ++boxes) << "the run's own box is shown as before";
        EXPECT_EQ(tray().failureBalloons(), s.balloons);
    }
    EXPECT_EQ(tray().failureBalloonText(), health::shortReason(app.shell.boxes.back().text));
    EXPECT_FALSE(tray().failureBalloonText().empty());
    // A good run while hidden shows none.
    fs::rename(database + ".away", database);
    app.clock.time.minute = minute;
    w().onBackupNowClicked();
    EXPECT_EQ(tray().healthState(), HealthState::Good);
    EXPECT_EQ(tray().failureBalloons(), 2);
}

// The clock's minutes judge staleness: with the schedule off, a day without a good archive.
TEST_F(HealthOfRuns, StaleADayAfterTheLastGoodRunWithTheScheduleOff) {
    w().onBackupNowClicked();  // 14:30
    ASSERT_EQ(tray().healthState(), HealthState::Good);
    struct Reading {
        platform::LocalTime at;
        HealthState state;
    };
    const Reading readings[] = {
        {{2024, 1, 15, 15, 0, 0}, HealthState::Good},
        {{2024, 1, 16, 14, 30, 0}, HealthState::Good},
        {{2024, 1, 16, 14, 31, 0}, HealthState::Stale},
    };
    for (const Reading& r : readings) {
        app.clock.time = r.at;
        w().onClockTick();
        EXPECT_EQ(tray().healthState(), r.state) << r.at.day << " " << r.at.hour << ":" << r.at.minute;
    }
    EXPECT_EQ(tray().toolTip(), std::string(kHint) + "\n백업 상태: 오래됨 (최근 백업이 없습니다)\n마지막 백업 24-01-15 14:30, " +
                                    health::formatSize(fs::file_size(app.backupFolder() + "/2401151430 vorundb.zip")));
    // The next good run makes it good at once.
    w().onBackupNowClicked();
    EXPECT_EQ(tray().healthState(), HealthState::Good);
}

} // namespace

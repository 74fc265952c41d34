#pragma once
// A window with its own drives, executable folder, clock and shell. Time is set and handed to the
// clock's guard one reading at a time; runs are real runs that end in their failure box, so each
// run started leaves exactly one box titled "압축실패".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/error.h"
#include "support/support.h"

namespace schedtest {

using platform::LocalTime;

inline constexpr const char* kRunFailedTitle = "압축실패";

inline LocalTime at(int year, int month, int day, int hour, int minute) { return {year, month, day, hour, minute, 0}; }

// The test clock, which can also fail the n-th reading from now (a clock that cannot be read is a
// real failure of the platform's time source).
class TestClock : public testsupport::FixedClock {
public:
    using FixedClock::FixedClock;
    void failReading(int fromNow) { failAt_ = readings + fromNow; }
    platform::LocalTime now() override {
        const platform::LocalTime t = FixedClock::now();
        if (readings == failAt_) throw platform::Error(failureText, 5);
        return t;
    }
    const std::string failureText = "시계를 읽을 수 없습니다";

private:
    int failAt_ = 0;
};

class Window {
public:
    explicit Window(std::string letters = "c") : drives(std::move(letters)) {}

    testsupport::DriveRoot drives;
    testsupport::TempDir exe;
    TestClock clock;
    testsupport::RecordingShell shell;
    testsupport::InlineJobs jobs{shell};
    std::unique_ptr<App> win;

    // c:\VORUN_BACKUP\, the backup folder as long as the settings name no other drive.
    std::string backupFolder() const { return drives.drive('c') + "/VORUN_BACKUP"; }
    std::string inBackup(const std::string& name) const { return backupFolder() + "/" + name; }
    std::string settingsFile() const { return exe / "s.ini"; }

    void writeSettings(const std::string& body) const { testsupport::writeFile(settingsFile(), "[ON]\r\n" + body); }

    // Builds the window at time t (its first reading) without showing it.
    void build(LocalTime t) {
        clock.time = t;
        win = std::make_unique<App>(shell, clock, Installation{exe.path() + "/", ""}, jobs);
    }
    // Builds and shows it: the settings load, the start-up sweep and the clock's activation.
    void start(LocalTime t) {
        build(t);
        win->show();
    }
    // Selects the store profile: its client library "C:\vorun\fbclient.dll" is missing on the test
    // drives, so each run ends quickly in its failure box, whether or not a server listens.
    void quickRuns() { win->controls.profileCombo.setItemIndex(1); }

    // One reading at t; returns the runs it started.
    int tick(LocalTime t) {
        const int before = runs();
        clock.time = t;
        win->onClockTick();
        return runs() - before;
    }

    // Runs started, counted by their failure boxes: the scheduled ones' notices and the boxes of
    // the runs a test starts by hand.
    int runs() const {
        const auto failed = [](const auto& b) { return b.title == kRunFailedTitle; };
        return static_cast<int>(std::count_if(shell.boxes.begin(), shell.boxes.end(), failed) +
                                std::count_if(shell.notices.begin(), shell.notices.end(), failed));
    }
    // Boxes and notices other than the runs' own: what the clock's guard shows.
    std::vector<testsupport::RecordingShell::Box> otherBoxes() const {
        std::vector<testsupport::RecordingShell::Box> out;
        for (const auto* list : {&shell.boxes, &shell.notices})
            for (const auto& b : *list)
                if (b.title != kRunFailedTitle) out.push_back(b);
        return out;
    }

    // An archive whose name carries the date (and time) given.
    std::string putArchive(const std::string& name) const {
        std::filesystem::create_directories(backupFolder());
        const std::string path = inBackup(name);
        testsupport::writeFile(path, "PK");
        return path;
    }
    // An old archive of ours (name: "<stamp> <database>.zip") behind three newer ones of its
    // database stamped on newerDay ("yymmdd") at 00:01 to 00:03: the newest three of a database
    // stay whatever their age, so only behind them does a sweep take an old one. Its path.
    std::string putOldArchive(const std::string& name, const std::string& newerDay) const {
        for (const char* hhmm : {"0001", "0002", "0003"}) putArchive(newerDay + hhmm + name.substr(10));
        return putArchive(name);
    }
};

} // namespace schedtest

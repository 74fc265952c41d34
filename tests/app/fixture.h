#pragma once
// The main window over a test drive root and a test installation folder, with the time and the
// window system's answers in the test's hands; helpers for the real Firebird and real zip readers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "support/archive.h"
#include "support/support.h"

namespace coretest {

// The store profile on drive c, no schedule, shown at start.
inline constexpr const char* kStoreIni = "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n";
// The tray icon's hint before anything is known of the backups.
inline constexpr const char* kHint = "(주)Vorun 백업 유틸리티";

// Everything the window needs, made fresh for each test. The window itself is built by create(),
// so a test can lay out drives and s.ini first.
class Harness {
public:
    explicit Harness(std::string drives = "c") : root(std::move(drives)) {}

    testsupport::DriveRoot root;
    testsupport::TempDir exe;
    testsupport::FixedClock clock;
    testsupport::RecordingShell shell;
    testsupport::InlineJobs jobs{shell};
    std::unique_ptr<App> w;
    // Where the runs are reported (as the installation found it; empty: nowhere).
    std::string reportAddress;

    App& create() {
        w = std::make_unique<App>(shell, clock, Installation{exeFolder(), testsupport::servicePassword(), reportAddress}, jobs);
        return *w;
    }
    // Built and shown, as at start-up.
    App& start() {
        create();
        w->show();
        return *w;
    }

    // The installation folder handed to the window; a test may point it elsewhere before create().
    std::string exeFolderOverride;
    std::string exeFolder() const { return exeFolderOverride.empty() ? exe.path() + "/" : exeFolderOverride; }
    std::string ini() const { return exe / "s.ini"; }
    void writeIni(const std::string& text) const { testsupport::writeFile(ini(), text); }
    // The stored value of a key of section ON, or "<none>".
    std::string iniValue(const std::string& key) const;

    std::string drive(char letter) const { return root.drive(letter); }
    std::string backupFolder(char letter = 'c') const { return drive(letter) + "/VORUN_BACKUP"; }
    std::vector<std::string> backups(char letter = 'c') const { return testsupport::listDir(backupFolder(letter)); }
};

// Drive c holds the store application's folder: its database, opened embedded, and its client
// library (the system's, under the name the run asks for).
void makeStoreInstallation(const Harness& app, int rows);
// Drive c holds the delivery-agency database, owned by the server that serves it.
void makeDeliveryInstallation(const Harness& app, int rows);

// Restores a backup file into a new database with gbak and returns "rows|sum of AMOUNT".
std::string restoredData(const std::string& fbk, const std::string& folder);
// The same figures of a live database.
std::string dataOf(const std::string& fdb, bool remote = false);

// Sets the process's file-creation mask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t m) : previous_(static_cast<mode_t>(::umask(m))) {}
    ~Umask() { ::umask(previous_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous_;
};

} // namespace coretest

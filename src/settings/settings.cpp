#include "settings/settings.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace keys = settings_keys;

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An address shorter than eight characters (UTF-16 units, as the stored files' tools count) is
// not taken.
bool longEnoughAddress(const std::string& ip) { return platform::utf16Length(ip) > 7; }

std::string trimmed(const std::string& s) { return std::string(platform::trimBlanksAndControls(s)); }

// CU: "0" turns the catch-up off; a whole number of minutes up to the longest delay sets its
// delay; anything else (missing, empty, too long, not a number) leaves the usual delay.
int catchUpDelay(const std::string& stored) {
    if (stored.empty() || stored.size() > 2) return kCatchUpDelayMinutes;
    for (char c : stored)
        if (c < '0' || c > '9') return kCatchUpDelayMinutes;
    const int minutes = std::stoi(stored);
    return minutes <= kCatchUpLongestDelayMinutes ? minutes : kCatchUpDelayMinutes;
}

} // namespace

Settings::Settings(MainState& state, WindowControls& controls, fbservice::ClientLibrary& clientLibrary,
                   std::string iniPath)
    : state_(state), controls_(controls), clientLibrary_(clientLibrary), path_(std::move(iniPath)) {}

void Settings::load() {
    platform::ProfileFile ini(path_);
    try {
        if (!ini.exists()) {
            // First run: store the first-run values and leave the window as it was built; the
            // stored BR only counts from the next start.
            ini.write(keys::kSection, keys::kProfile, "0");
            ini.write(keys::kSection, keys::kServerIp, "");
            ini.write(keys::kSection, keys::kSchedule, "1");
            ini.write(keys::kSection, keys::kDrive, "C");
            ini.write(keys::kSection, keys::kStartInTray, "0");
            ini.write(keys::kSection, keys::kQuietHours, "0");
            return;
        }
        // Read first: not in the window, and written only by the tray menu's choice.
        state_.secondDestination = trimmed(ini.read(keys::kSection, keys::kSecondDestination, ""));
        controls_.profileCombo.setItemIndex(platform::strToInt(ini.read(keys::kSection, keys::kProfile, "0")));
        controls_.serverIpEdit.setText(trimmed(ini.read(keys::kSection, keys::kServerIp, "")));
        controls_.scheduleCombo.setItemIndex(platform::strToInt(ini.read(keys::kSection, keys::kSchedule, "1")));

        const std::string drive = trimmed(ini.read(keys::kSection, keys::kDrive, "C"));
        // A first character that is no letter names no drive; the selector then holds none.
        controls_.driveCombo.setDrive(!drive.empty() && isAsciiLetter(drive[0]) ? drive[0] : '\0');

        state_.startInTray = trimmed(ini.read(keys::kSection, keys::kStartInTray, "1")) == "1";
        if (trimmed(ini.read(keys::kSection, keys::kQuietHours, "0")) == "1") controls_.quietHoursCheck.setChecked(true);
        // Not in the window: set by hand in the file, and never written by the program.
        state_.trialRestore = trimmed(ini.read(keys::kSection, keys::kTrialRestore, "1")) != "0";
        state_.catchUpDelayMinutes = catchUpDelay(trimmed(ini.read(keys::kSection, keys::kCatchUp, "")));

        applyProfileAfterLoad();

        // Only shows the setting: no click handler, no write, no move to the tray here.
        if (state_.startInTray) controls_.startInTrayCheck.setChecked(true);
    } catch (const std::exception&) {
        // A stored index that does not convert, or a file that cannot be written, ends the load here.
    }
}

void Settings::takeServerIp() {
    if (longEnoughAddress(controls_.serverIpEdit.text())) state_.serverIp = controls_.serverIpEdit.text();
}

void Settings::takeBackupDrive() {
    if (const char d = controls_.driveCombo.drive(); d != '\0')
        state_.backupFolder = std::string(1, d) + std::string(names::kBackupFolderOnDrive);
}

void Settings::applyProfileAfterLoad() {
    takeServerIp();
    if (controls_.storeProfileChosen()) {
        state_.databaseFile = names::kStoreDatabase;
        controls_.serverIpEdit.setVisible(false);
    } else {
        state_.databaseFile = names::kDeliveryDatabase;
    }
    takeBackupDrive();
}

void Settings::applyProfileAfterSave() {
    takeServerIp();
    if (controls_.storeProfileChosen()) {
        clientLibrary_.embedded = true;
        clientLibrary_.path = names::kStoreClientLibrary;
        state_.databaseFile = names::kStoreDatabase;
    } else {
        if (!longEnoughAddress(controls_.serverIpEdit.text())) state_.serverIp = names::kLoopback;
        state_.databaseFile = names::kDeliveryDatabase;
    }
    takeBackupDrive();
}

void Settings::write(bool withQuietHours) {
    platform::ProfileFile ini(path_);
    try {
        ini.write(keys::kSection, keys::kProfile, std::to_string(controls_.profileCombo.itemIndex()));
        ini.write(keys::kSection, keys::kServerIp, platform::trimBlanksAndControls(controls_.serverIpEdit.text()));
        ini.write(keys::kSection, keys::kSchedule, std::to_string(controls_.scheduleCombo.itemIndex()));
        const char d = controls_.driveCombo.drive();
        ini.write(keys::kSection, keys::kDrive, d != '\0' ? std::string(1, d) : std::string());
        if (withQuietHours) ini.write(keys::kSection, keys::kQuietHours, controls_.quietHoursCheck.checked() ? "1" : "0");
        applyProfileAfterSave();
    } catch (const std::exception&) {
        // A file that cannot be written skips the remaining writes and the profile; silently.
    }
    platform::createDir(state_.backupFolder);
}

void Settings::save() { write(true); }

// Like the save, without TD (and, like it, without AT).
void Settings::writeRunStart() { write(false); }

void Settings::writeStartInTray(bool ticked) {
    platform::ProfileFile(path_).write(keys::kSection, keys::kStartInTray, ticked ? "1" : "0");
}

void Settings::writeSecondDestination(const std::string& stored) {
    const std::string value = trimmed(stored);
    platform::ProfileFile(path_).write(keys::kSection, keys::kSecondDestination, value);
    state_.secondDestination = value;
}

void Settings::applyEmbeddedFlag() {
    std::string lower = state_.databaseFile;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower.find(names::kStoreDatabaseMark) != std::string::npos) clientLibrary_.embedded = true;
}

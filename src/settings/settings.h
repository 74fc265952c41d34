#pragma once
// The settings file s.ini and the two database profiles: the load at the first show, the save
// button, the write that opens every backup run, the start-in-tray key, and the apply-profile step
// that turns the window's choices into the main state and the client library's settings.
// Nothing here shows a message: each step swallows its own failures.
#include <string>
#include <string_view>

#include "core/main_state.h"
#include "core/window_controls.h"
#include "fbservice/fbservice.h"

// The section and keys of s.ini.
namespace settings_keys {
inline constexpr std::string_view kSection = "ON";
inline constexpr std::string_view kProfile = "FD";        // database list index
inline constexpr std::string_view kServerIp = "IP";       // delivery-agency server address
inline constexpr std::string_view kSchedule = "BR";       // schedule list index
inline constexpr std::string_view kDrive = "BD";          // backup drive letter
inline constexpr std::string_view kStartInTray = "AT";    // "1": start hidden in the tray
inline constexpr std::string_view kQuietHours = "TD";     // "1": no scheduled runs 18-22
inline constexpr std::string_view kTrialRestore = "TR";   // "0": no daily trial restore (missing: on)
inline constexpr std::string_view kCatchUp = "CU";       // "0": no catch-up run after a start; 1-10: its
                                                         // delay in minutes (missing: on, 5 minutes)
inline constexpr std::string_view kSecondDestination = "SD";  // a drive letter or a folder for a copy
                                                              // of each archive (missing, empty: none)
} // namespace settings_keys

class Settings {
public:
    Settings(MainState& state, WindowControls& controls, fbservice::ClientLibrary& clientLibrary, std::string iniPath);

    const std::string& path() const { return path_; }

    // At the first show. A missing file gets the first-run values and leaves the window as built;
    // otherwise the stored values go to the controls and the main state.
    void load();
    // The save button: the window's choices, quiet hours included, then the profile applied.
    void save();
    // The first step of every backup run: the save without the quiet hours.
    void writeRunStart();
    // The start-in-tray check box: stores AT. Throws when the file cannot be written.
    void writeStartInTray(bool ticked);
    // The tray menu's choice: stores SD alone (empty: none) and takes it into the main state.
    // Throws when the file cannot be written (the state keeps what it had).
    void writeSecondDestination(const std::string& stored);
    // A store database means the embedded engine, whatever the list says.
    void applyEmbeddedFlag();

private:
    void write(bool withQuietHours);
    void applyProfileAfterLoad();
    void applyProfileAfterSave();
    void takeServerIp();
    void takeBackupDrive();

    MainState& state_;
    WindowControls& controls_;
    fbservice::ClientLibrary& clientLibrary_;
    std::string path_;
};

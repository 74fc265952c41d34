#pragma once
// The state the parts share: which database is backed up, where to, and whether a run is under
// way. One object, owned by the core and handed to each part that reads or writes it. The texts
// are empty until the core's creation gives them their defaults (resetToDefaults): the clock's
// first reading comes before that, and a sweep then has no backup folder to work on.
#include <string>

#include "core/choices.h"
#include "core/installation.h"

struct MainState {
    // Host handed to the service for the delivery-agency profile; every run that passes its gate
    // sets it back to the loopback address.
    std::string serverIp;
    // Folder of the database of either profile.
    std::string databaseFolder;
    // File name of the chosen profile's database.
    std::string databaseFile;
    // The backup folder ("x:\VORUN_BACKUP\").
    std::string backupFolder;
    // A backup run is under way: the guard against a second one and the "X" control's refusal.
    bool backupRunning = false;
    // The first-show sequence has run.
    bool shown = false;
    // Start hidden in the tray (the stored AT is exactly "1").
    bool startInTray = false;
    // Prove the newest archive restorable once a day (the stored TR is anything but "0").
    bool trialRestore = true;
    // Minutes after the start at which an overdue schedule gets its catch-up run; 0: none (the
    // stored CU).
    int catchUpDelayMinutes = kCatchUpDelayMinutes;
    // The second destination as s.ini holds it (SD, trimmed): a drive letter, a folder, or empty
    // for none. A run takes the folder it names when it starts.
    std::string secondDestination;
    // The session ends: the program ends once the work under way has, and nothing may wait for
    // the user meanwhile (a failure is said in a box that does not wait).
    bool ending = false;

    void resetToDefaults() {
        serverIp = names::kLoopback;
        databaseFolder = names::kDatabaseFolder;
        databaseFile = names::kDeliveryDatabase;
        backupFolder = names::kDefaultBackupFolder;
        backupRunning = false;
    }
};

#pragma once
// The application: owns the main state, the window's control models and the parts (settings,
// backup run, archive sweep, schedule, restore, health), with one handler per user action or clock
// reading. A view draws the models and hands the user's input to them; the handlers below are
// bound to the models here.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/jobs.h"
#include "core/installation.h"
#include "core/main_state.h"
#include "core/shell.h"
#include "core/window_controls.h"
#include "backup/backup_run.h"
#include "fbservice/fbservice.h"
#include "health/daily_trial.h"
#include "health/health.h"
#include "platform/clock.h"
#include "report/reporter.h"
#include "restore/restore.h"
#include "restore/restore_points.h"
#include "schedule/archive_sweep.h"
#include "schedule/catch_up.h"
#include "schedule/schedule.h"
#include "settings/settings.h"

class App {
public:
    // Builds the controls at their design values, takes the clock's first reading, then gives the
    // main state its defaults. Long work (runs, restores, trials) goes to jobs.
    App(Shell& shell, platform::Clock& clock, Installation installation, Jobs& jobs);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    WindowControls controls;

    // Makes the window visible; the first time, the first-show sequence runs before.
    void show();
    // The program ends: the window and the tray icon go, the loop ends. With work under way, the
    // loop ends once the work has (the window and the icon go at once).
    void close();

    // The user's input.
    void onHideClicked();
    // The "X" label, and the user's close through the system (Alt+F4, the taskbar): refused with
    // a box while a run or a restore is under way.
    void onCloseClicked();
    // The session ends (logoff, shutdown, a termination request): never refused.
    void onSessionEnd();
    void onTrayDoubleClicked();
    void onStartInTrayToggled();
    void onProfileChosen();
    void onSaveClicked();
    void onBackupNowClicked();
    void onRestoreClicked();
    // The tray icon's menu: the folder picker for the second destination (a drive's root becomes
    // its letter; cancelled: nothing changes), and turning it off. Either stores SD at once, alone;
    // a run under way keeps the destination it started with.
    void onChooseSecondDestination();
    void onTurnOffSecondDestination();
    // The tray icon's menu: the reports to a monitoring service. The address asked for in a box
    // (refused with a box unless it is a Healthchecks check's or an Uptime Kuma push monitor's),
    // kept for the user; turned off; and the test, whose box says whether it arrived.
    void onSetReportAddress();
    void onTurnOffReports();
    void onTestReport();
    // The restore window, opened from the tray icon's menu: the chosen database's restore points
    // (read again when it opens and after each restore or swap); "복원" brings the chosen one back
    // beside the live database as a job (after a run under way, and before the next), with its
    // stage and progress; "취소" stops it, leaving nothing; "바꾸기", once a restore has passed its
    // checks, puts it in the live one's place, keeping the old file, only while nobody uses it.
    // Every failure: the window's stage line and a box titled "복원실패".
    void onOpenRestorePoints();
    void onPointChosen();
    void onPointRestoreClicked();
    void onPointCancelClicked();
    void onSwapClicked();
    void onRestorePointsClosed();
    // The tray icon's menu: the guide beside the program, in the system's viewer.
    void onGuideChosen();
    // The view's timers.
    void onStartInTrayTimer();
    void onClockTick();

    const MainState& state() const { return state_; }
    const Installation& installation() const { return installation_; }
    fbservice::ClientLibrary& clientLibrary() { return clientLibrary_; }
    const Settings& settings() const { return settings_; }
    const BackupRun& backupRun() const { return backupRun_; }
    BackupRun& backupRun() { return backupRun_; }
    Schedule& schedule() { return schedule_; }
    const CatchUp& catchUp() const { return catchUp_; }
    const health::Health& health() const { return health_; }
    report::Reporter& reporter() { return reporter_; }

private:
    void bindUserInput();
    // A job has started, or the last one has ended.
    void onJobsRunning(bool running);
    // The commands' enabled state and the window's busy reason, for the job under way.
    void showJobState();
    // During the trial restore: the command is kept for its end; true when it was.
    bool deferredPastTrial(void (App::*command)());
    void onFirstShow();
    // At the first show: a catch-up run is due when the schedule is overdue.
    void armCatchUp() noexcept;
    // The complete backup files the start-up clean-up kept become archives, as a job.
    void archiveCompleteBackups(const std::vector<std::string>& names);
    void resetToDefaults();
    // The tray icon's menu and tool tip, for the second destination and the reports as they stand.
    void showTrayMenu();
    void storeSecondDestination(const std::string& stored);
    void onRunEnded(const RunOutcome& outcome) noexcept;
    void reportRun(const RunOutcome& outcome);
    void onTrialResult(const health::TrialResult& result) noexcept;
    // What a report must never carry: the database's path and folder, the server's address, the
    // program's and the second destination's folders, in the program's form and the system's.
    std::vector<std::string> keptOutOfReports() const;
    // The address kept for the user (or the environment's) taken again.
    void takeReportAddress();
    // What no sweep deletes whatever its age: the newest archive read back good and its copy in the
    // second destination, as the health record has them (read from the file: the start-up sweep
    // comes before the health's start).
    std::vector<std::string> archivesNeverSwept() const;
    // Once per clock minute, after the schedule's handlers: staleness, a catch-up run, and the day's
    // trial restore.
    void onClockMinute() noexcept;
    // While a job works and the schedule takes no reading: the health's staleness, once a minute.
    void refreshHealthWhileWorking() noexcept;
    // After a trial that began at start: the clock's reading, then the run of a schedule slot the
    // trial held the thread across, if no run started at that reading.
    void catchUpAfterTrial(const platform::LocalTime& start);
    // The restore window: its list read again (an errand), its commands for what is under way.
    void readRestorePoints();
    void showRestorePointsState();
    // The live database of the chosen profile, as a program path, and whether its server serves it.
    std::string liveDatabase() const;
    // How a restore point's requests reach the database (a point_restore or swap_in plan): the
    // delivery server on this machine, or the store's library, embedded; the service account.
    template <class Plan>
    void reachDatabase(Plan& plan, bool server);
    // The restore of the chosen point as a job, once no other job is under way.
    void startPointRestore();
    void pointRestoreEnded(const std::string& restored, const std::string& failure, bool cancelled);
    void pointFailed(const std::string& text);

    Shell& shell_;
    platform::Clock& clock_;
    Jobs& jobs_;
    Installation installation_;
    MainState state_;
    fbservice::ClientLibrary clientLibrary_;
    ActivityLogWriter log_;
    Settings settings_;
    BackupRun backupRun_;
    ArchiveSweep sweep_;
    Schedule schedule_;
    CatchUp catchUp_;
    Restore restore_;
    health::Health health_;
    health::DailyTrial trial_;
    report::Reporter reporter_;
    int runsEnded_ = 0;  // runs that passed their gates, counted to tell whether a reading started one
    bool closePending_ = false;  // the program ends when the job under way has
    long long healthMinute_ = -1;  // the last minute the health judged while a job worked
    // The restore window's state: the points listed, the work under way, the restored database not
    // yet put in place (with the live database and profile it was restored for).
    enum class PointWork { None, Waiting, Restoring, Swapping };
    std::vector<restore_points::Point> points_;
    PointWork pointWork_ = PointWork::None;
    std::shared_ptr<std::atomic<bool>> pointCancel_;
    std::string pointArchive_;
    std::string restoredDatabase_, restoredFor_;
    bool restoredOnServer_ = false;
};

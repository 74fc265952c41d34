// Creation and first show, and the window's handlers: hiding to the tray and coming back, the
// start-in-tray timer and check box, the close control and close requests.
#include "app/app.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/leftovers.h"
#include "backup/second_copy.h"
#include "core/second_destination.h"
#include "core/texts.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "restore/point_restore.h"
#include "schedule/rules.h"

App::App(Shell& shell, platform::Clock& clock, Installation installation, Jobs& jobs)
    : shell_(shell), clock_(clock), jobs_(jobs), installation_(std::move(installation)), log_(controls.activityLog, clock_),
      settings_(state_, controls, clientLibrary_, installation_.exeFolder + "\\" + std::string(names::kSettingsFile)),
      backupRun_(state_, controls, settings_, clientLibrary_, shell_, jobs_, clock_, log_, installation_.servicePassword),
      sweep_(state_, clock_, log_, jobs_, [this] { return archivesNeverSwept(); }), schedule_(controls, backupRun_, sweep_, shell_, clock_), catchUp_(controls, backupRun_),
      restore_(state_, controls.busyRing, clientLibrary_, shell_, jobs_, log_, installation_),
      health_(state_, controls, controls.trayIcon, installation_.exeFolder + "\\" + std::string(names::kHealthRecord)),
      trial_(state_, controls, clientLibrary_, health_, shell_, jobs_, installation_.servicePassword),
      reporter_(shell_, clock_) {
    // Design values that the member initialisers do not carry.
    controls.serverIpEdit.setVisible(false);
    controls.driveCombo.refresh(platform::driveLetters());
    controls.driveCombo.setDrive(platform::currentDrive().value_or('\0'));

    backupRun_.onStarted = [this] { reporter_.runStarted(); };
    backupRun_.onOutcome = [this](const RunOutcome& outcome) { onRunEnded(outcome); };
    trial_.onResult = [this](const health::TrialResult& result) { onTrialResult(result); };
    reporter_.setAddress(installation_.reportAddress);
    reporter_.onEnded = [this](const report::Outcome& o) {
        health_.reportEnded(health::Health::Report{o.time, o.delivered, o.reason});
    };
    jobs_.onRunningChanged = [this](bool running) { onJobsRunning(running); };
    trial_.closing = [this] { return closePending_; };
    trial_.onEnded = [this](const platform::LocalTime& start) { catchUpAfterTrial(start); };
    bindUserInput();
    showTrayMenu();

    // The clock takes its first reading while the window is built: the main state is still empty
    // then, and the schedule is at "백업안함", so no run starts.
    schedule_.tick();

    resetToDefaults();
}

// What each control's input runs: the views hand the user's input to the models, never to the
// handlers themselves.
void App::bindUserInput() {
    controls.hideLabel.onClick = [this] { onHideClicked(); };
    controls.closeLabel.onClick = [this] { onCloseClicked(); };
    controls.profileCombo.onChosen = [this] { onProfileChosen(); };
    controls.backupNowButton.onClick = [this] { onBackupNowClicked(); };
    controls.saveButton.onClick = [this] { onSaveClicked(); };
    controls.restoreButton.onClick = [this] { onRestoreClicked(); };
    controls.startInTrayCheck.onClick = [this] { onStartInTrayToggled(); };
    controls.trayIcon.onDoubleClick = [this] { onTrayDoubleClicked(); };
    controls.trayIcon.onMenuItem = [this](int id) {
        if (id == kTrayMenuChooseSecond) onChooseSecondDestination();
        if (id == kTrayMenuTurnOffSecond) onTurnOffSecondDestination();
        if (id == kTrayMenuSetReport) onSetReportAddress();
        if (id == kTrayMenuTurnOffReport) onTurnOffReports();
        if (id == kTrayMenuTestReport) onTestReport();
        if (id == kTrayMenuRestorePoints) onOpenRestorePoints();
        if (id == kTrayMenuGuide) onGuideChosen();
    };
    controls.startInTrayTimer.onTimeout = [this] { onStartInTrayTimer(); };
    controls.clock.onTick = [this] { onClockTick(); };
    controls.window.onCloseRequest = [this] { onCloseClicked(); };
    controls.window.onSessionEnd = [this] { onSessionEnd(); };
    RestorePointsControls& points = controls.restorePoints;
    points.pointsList.onChosen = [this] { onPointChosen(); };
    points.restoreButton.onClick = [this] { onPointRestoreClicked(); };
    points.swapButton.onClick = [this] { onSwapClicked(); };
    points.cancelButton.onClick = [this] { onPointCancelClicked(); };
    points.closeButton.onClick = [this] { onRestorePointsClosed(); };
    points.window.onCloseRequest = [this] { onRestorePointsClosed(); };
}

void App::onJobsRunning(bool running) {
    showJobState();
    if (!running && closePending_) {
        close();
        return;
    }
    // A restore the user asked for while other work went on starts once it is over, unless what
    // that work's ending started (a run the trial held back) comes first: then after that.
    if (!running && pointWork_ == PointWork::Waiting)
        shell_.post([this] {
            if (pointWork_ == PointWork::Waiting && !closePending_ && !jobs_.running() && !state_.backupRunning)
                startPointRestore();
        });
}

void App::showJobState() {
    const bool running = jobs_.running();
    // One job at a time: the commands that would start another, or change what the job works
    // with, wait for it. (The day's trial keeps them: what they ask for waits for its end.)
    const bool refuse = running && !trial_.running();
    for (controls::Button* b : {&controls.backupNowButton, &controls.restoreButton, &controls.saveButton})
        b->setEnabled(!refuse);
    if (running)
        controls.window.setBusyReason(std::string(trial_.running()         ? texts::kEndBlockedByTrial
                                                  : state_.backupRunning ? texts::kEndBlockedByBackup
                                                                         : texts::kEndBlockedByRestore));
    else
        controls.window.setBusyReason({});
}

void App::resetToDefaults() {
    state_.resetToDefaults();
    // On drive C at every start, whichever drive the settings choose later.
    platform::createDir(names::kDefaultBackupFolder);
}

void App::onFirstShow() {
    if (state_.shown) return;

    controls.serverIpEdit.setText("");
    controls.activityLog.clear();
    settings_.load();
    showTrayMenu();
    platform::createDir(state_.backupFolder);  // now on the drive the settings chose
    const std::vector<std::string> completeBackups = leftovers::removeAtStartup(state_, installation_.exeFolder);
    // A restore beside the live database that never ended left its scratch files there.
    point_restore::removeLeftovers(state_.databaseFolder);
    // Before the sweep's errand, which comes after it. Without a thread for it, it waits for the
    // next start.
    try {
        jobs_.errand([second = second_destination::folderFor(state_.secondDestination)] {
            leftovers::removeFromSecondDestination(second);
        }, {});
    } catch (...) {
    }
    sweep_.atStartup();
    health_.start();  // what the record and the folder tell, once the sweep is done
    armCatchUp();
    settings_.applyEmbeddedFlag();
    try {
        controls.clock.setActive(true);
    } catch (const std::exception&) {
        // Without the clock no scheduled run starts; the button and the sweep still work.
    }
    state_.shown = true;
    if (state_.startInTray) controls.startInTrayTimer.setEnabled(true);
    archiveCompleteBackups(completeBackups);
}

void App::archiveCompleteBackups(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // A run's work, in its place: the busy guard holds off runs and the "X" control meanwhile.
    state_.backupRunning = true;
    try {
        auto copies = std::make_shared<std::vector<SecondCopy>>();
        jobs_.start(
            [this, copies, folder = state_.backupFolder, second = state_.secondDestination, names] {
                *copies = leftovers::archiveCompleteBackups(folder, names, second, clock_);
            },
            [this, copies] {
                state_.backupRunning = false;
                for (const SecondCopy& copy : *copies) log_.write(second_copy::logLine(copy));
                try {
                    health_.start();  // the folder may hold a newer archive now
                    if (!copies->empty()) health_.secondCopyEnded(copies->back());
                } catch (...) {
                }
            });
    } catch (...) {
        // No job to be had: the backup files stay, with their records, for the next start.
        state_.backupRunning = false;
    }
}

void App::storeSecondDestination(const std::string& stored) {
    try {
        settings_.writeSecondDestination(stored);
    } catch (const std::exception&) {
        return;  // not written: the destination stays as it was
    }
    showTrayMenu();
}

void App::onChooseSecondDestination() {
    const std::string folder = second_destination::folderFor(state_.secondDestination);
    const auto chosen =
        shell_.chooseFolder(std::string(texts::kChooseSecondTitle), folder.empty() ? std::string() : platform::nativePath(folder));
    if (!chosen || chosen->empty()) return;
    const std::string stored = second_destination::storedFor(*chosen);
    // A copy onto itself is no second copy.
    if (second_destination::sameFolder(second_destination::folderFor(stored), state_.backupFolder)) {
        shell_.showMessage(std::string(texts::kSecondIsTheBackupFolderRefused), std::string(texts::kChooseSecondTitle));
        return;
    }
    storeSecondDestination(stored);
}

void App::onTurnOffSecondDestination() { storeSecondDestination({}); }

void App::show() {
    if (controls.window.visible()) return;
    onFirstShow();
    controls.window.setVisible(true);
}

void App::close() {
    // Never refused: the busy check belongs to the "X" control and the user's closes alone. Work
    // under way is finished first, but a request waiting on a server that stopped answering is
    // given up at once, not at its silence limit.
    clientLibrary_.endRequested();
    // A restore point under way is given up (what it made goes); a swap is short and finishes.
    if (pointCancel_) *pointCancel_ = true;
    if (pointWork_ == PointWork::Waiting) pointWork_ = PointWork::None;
    controls.restorePoints.window.setVisible(false);
    controls.trayIcon.animate = false;
    controls.trayIcon.setVisible(false);
    controls.window.setVisible(false);
    if (jobs_.running()) {
        // The archive or the database under way is finished first; nothing is left half-made.
        closePending_ = true;
        return;
    }
    closePending_ = false;
    // The last run's report gets a moment to go; a service that does not answer holds nothing.
    reporter_.stop();
    shell_.quit();
}

void App::onHideClicked() {
    controls.window.setVisible(false);
    // Carried into the next showing; nothing changes on screen while hidden.
    controls.window.setWindowState(controls::WindowState::Minimized);
    controls.trayIcon.setVisible(true);
    controls.trayIcon.animate = true;
    controls.trayIcon.showBalloon();
}

void App::onTrayDoubleClicked() {
    controls.trayIcon.setVisible(false);
    show();
    controls.window.setWindowState(controls::WindowState::Normal);
    shell_.bringToFront();
}

// Fires once per process: the first tick stops the timer for good.
void App::onStartInTrayTimer() {
    controls.startInTrayTimer.setEnabled(false);
    if (state_.startInTray) onHideClicked();
}

// The new value counts from the next start; the loaded setting stays as it was.
void App::onStartInTrayToggled() {
    const bool ticked = controls.startInTrayCheck.checked();
    try {
        settings_.writeStartInTray(ticked);
    } catch (const std::exception&) {
        return;  // not written: the window stays where it is
    }
    if (ticked) onHideClicked();
}

void App::onCloseClicked() {
    // A run or a restore the user can see is not cut short; the day's trial restore is, as the
    // program's own work, finished before the close takes effect.
    if (state_.backupRunning || (jobs_.running() && !trial_.running())) {
        shell_.showMessage(std::string(texts::kBusy), std::string(texts::kBusyTitle));
        return;
    }
    close();
}

void App::onSessionEnd() {
    state_.ending = true;
    close();
}

// Choosing a profile changes nothing until the settings are saved or a run starts.
void App::onProfileChosen() {}

bool App::deferredPastTrial(void (App::*command)()) {
    return trial_.deferred([this, command] { (this->*command)(); });
}

void App::onSaveClicked() {
    if (deferredPastTrial(&App::onSaveClicked)) return;
    // The client library's settings are the job's while it works.
    if (jobs_.running()) return;
    settings_.save();
}
void App::onBackupNowClicked() {
    if (deferredPastTrial(&App::onBackupNowClicked)) return;
    try {
        backupRun_.run(RunTrigger::User);
    } catch (const std::exception& e) {
        // No job could be started for it (no thread to be had): said as a run's failure.
        shell_.showMessage(e.what(), std::string(texts::kBackupFailedTitle));
    }
}
void App::onRestoreClicked() {
    if (deferredPastTrial(&App::onRestoreClicked)) return;
    restore_.run();
}

void App::onClockTick() {
    // No reading while a job works, as when the work held the window's thread: the first reading
    // after it sees the hour and minute it missed, and the schedule's rules go on from there. (A
    // job's box, once the work is over, takes readings as any box does.) The health still judges
    // its minutes meanwhile: a job that never returns (a server that stopped answering) must not
    // keep the tray from turning amber.
    if (!jobs_.mayStart()) {
        refreshHealthWhileWorking();
        return;
    }
    const auto minuteOf = [this] { return controls.clock.hour() * 60 + controls.clock.minute(); };
    const int before = minuteOf();
    schedule_.tick();
    if (minuteOf() != before) onClockMinute();
}

void App::refreshHealthWhileWorking() noexcept {
    if (!state_.shown) return;
    try {
        const platform::LocalTime now = clock_.now();
        const long long minute = platform::wallSeconds(now) / 60;
        if (minute == healthMinute_) return;
        healthMinute_ = minute;
        health_.refresh(now);
    } catch (...) {
        // Judged again at the next minute.
    }
}

void App::armCatchUp() noexcept {
    try {
        const auto good = health_.lastGood();
        catchUp_.arm(clock_.now(), good ? std::optional(good->time) : std::nullopt, state_.catchUpDelayMinutes);
    } catch (...) {
        // Without a reading of the clock the schedule's own slots are the next runs.
    }
}

void App::onRunEnded(const RunOutcome& outcome) noexcept {
    ++runsEnded_;
    catchUp_.cancel();
    try {
        reportRun(outcome);
    } catch (...) {
        // A report never costs the run's own ending.
    }
    try {
        health_.runEnded(outcome);
        // Hidden in the tray, the box of a scheduled run may stand unseen behind other windows.
        if (!outcome.succeeded && !controls.window.visible() && controls.trayIcon.visible())
            controls.trayIcon.showFailureBalloon(health::shortReason(outcome.reason));
    } catch (...) {
        // The tray's account must never cost the run's own ending.
    }
}

std::vector<std::string> App::archivesNeverSwept() const {
    const health::Record record =
        health::readRecord(installation_.exeFolder + "\\" + std::string(names::kHealthRecord));
    std::vector<std::string> kept;
    if (record.good) kept.push_back(record.good->path);
    if (record.second && record.second->copied) kept.push_back(record.second->copy);
    return kept;
}

void App::catchUpAfterTrial(const platform::LocalTime& start) {
    // The reading the next tick would take, at once: the hour and minute events of its own
    // minute fire as always (a late hour event included), and its noon sweep.
    const int runsBefore = runsEnded_;
    schedule_.tick();
    if (runsEnded_ != runsBefore || state_.backupRunning) return;
    // The slots that passed while the trial held the thread, after its minute and before the
    // reading's, start one run now, once however many passed.
    const platform::LocalTime end = clock_.now();
    const ScheduleItem item = controls.scheduleItem();
    const bool quiet = controls.quietHoursCheck.checked();
    platform::LocalTime t = start;
    for (int i = 0; i < 24 * 60; ++i) {
        t = platform::addMinutes(t, 1);
        if (platform::wallSeconds(t) / 60 >= platform::wallSeconds(end) / 60) return;
        if (t.hour == controls.clock.hour() && t.minute == controls.clock.minute()) continue;  // the reading's own
        if (schedule_rules::startsRunAt(item, quiet, t.hour, t.minute)) {
            backupRun_.run(RunTrigger::Schedule);
            return;
        }
    }
}

void App::onClockMinute() noexcept {
    if (!state_.shown) return;
    try {
        const platform::LocalTime now = clock_.now();
        health_.refresh(now);
        // The catch-up first: a trial waits for a run under way anyway.
        const auto good = health_.lastGood();
        if (catchUp_.minute(now, good ? std::optional(good->time) : std::nullopt,
                            state_.backupRunning || jobs_.running() || trial_.running()))
            return;
        trial_.startIfDue(now);
    } catch (...) {
        // A clock that cannot be read now is read again at the next minute.
    }
}

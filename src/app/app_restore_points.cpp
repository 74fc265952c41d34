// The restore window: the restore points of the chosen database, one brought back beside the live
// database (a job, with its stage and progress), and put in the live one's place; and the guide.
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/installation.h"
#include "core/second_destination.h"
#include "core/texts.h"
#include "health/record.h"
#include "health/rules.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "restore/point_restore.h"
#include "restore/swap_in.h"

namespace {

// Lists a database's restore points, restores a chosen one beside the live database and then swaps
// the result in. pointWork_ is the state that the handlers and the buttons share: a restore goes
// from None, through Waiting if a run is under way, to Restoring and back to None, and a swap goes
// from None to Swapping and back. The long work runs as a job that leaves its outcome in shared
// strings, which a closing callback reads to update the window. A finished restore fills
// restoredDatabase_, restoredFor_ and restoredOnServer_, and the swap needs all three.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An exception without text gets the general wording, because an empty failure string means
// success to the swap's closing callback: a blank message would otherwise be shown as a finished
// swap.
std::string what(const std::exception& e) {
    const std::string text = e.what();
    return text.empty() ? std::string(texts::kUnknownFailure) : text;
}

} // namespace

// The name is joined straight onto the folder with no separator added, so databaseFolder has to
// end in one.
std::string App::liveDatabase() const {
    return state_.databaseFolder +
           std::string(controls.storeProfileChosen() ? names::kStoreDatabase : names::kDeliveryDatabase);
}

// A template because the restore and the swap each have their own Plan type with the same
// connection fields.
template <class Plan>
void App::reachDatabase(Plan& plan, bool server) {
    plan.server = server;
    plan.host = backupRun_.serverHost;
    // The store's database is reached by the store application's own library, embedded, as the
    // daily trial does; the delivery server by the library the settings name.
    if (!server) {
        clientLibrary_.path = names::kStoreClientLibraryFile;
        clientLibrary_.embedded = true;
    }
    // The plan holds a pointer to the App's member, not a copy, so the plans copied into the jobs
    // all refer to this one clientLibrary_.
    plan.clientLibrary = &clientLibrary_;
    plan.user = names::kServiceUser;
    plan.password = installation_.servicePassword;
}

void App::onOpenRestorePoints() {
    RestorePointsControls& r = controls.restorePoints;
    r.whereText.setText(std::string(texts::kRestorePointsWhere) + platform::nativePath(state_.databaseFolder));
    // The hint is written only when no work is under way and nothing waits to be swapped in.
    // Otherwise the stage text, or the name of the restored database, is still there when the
    // window opens again.
    if (pointWork_ == PointWork::None && restoredDatabase_.empty()) r.stageText.setText(std::string(texts::kRestorePointsHint));
    r.window.setWindowState(controls::WindowState::Normal);
    r.window.setVisible(true);
    readRestorePoints();
    showRestorePointsState();
}

void App::onRestorePointsClosed() {
    // Work under way goes on; the window shows where it stands when it opens again.
    controls.restorePoints.window.setVisible(false);
}

// Rereads the list in the background. The paths and the second destination are copied into the
// errand here, so it does not read state_ from its own thread, and the health record is read there
// too, for the trial result that list() takes.
void App::readRestorePoints() {
    RestorePointsControls& r = controls.restorePoints;
    // The "reading" row appears only while there is nothing to show; on a later refresh the old
    // rows stay until the new ones arrive.
    if (points_.empty()) r.pointsList.setItems({std::string(texts::kRestorePointsReading)}, {});
    const std::string base(controls.storeProfileChosen() ? names::kStoreBase : names::kDeliveryBase);
    const std::string record = installation_.exeFolder + std::string(names::kHealthRecord);
    auto found = std::make_shared<std::vector<restore_points::Point>>();
    try {
        // The second destination may be a share that does not answer: never on the window's thread.
        jobs_.errand(
            [found, base, record, folder = state_.backupFolder,
             second = second_destination::folderFor(state_.secondDestination)] {
                *found = restore_points::list(folder, second, base, health::readRecord(record).trial);
            },
            [this, found] {
                // points_ and the rows are replaced together and in the same order, because the
                // selected row number is used directly as an index into points_: row 2 is
                // points_[2].
                points_ = std::move(*found);
                std::vector<std::string> rows, keys;
                for (const auto& p : points_) {
                    rows.push_back(restore_points::rowText(p));
                    keys.push_back(p.path);
                }
                RestorePointsControls& list = controls.restorePoints;
                if (rows.empty()) {
                    list.pointsList.setItems({std::string(texts::kRestorePointsNone)}, {});
                    // The "none" row is only a message, so nothing is left selected.
                    list.pointsList.setSelected(-1);
                } else {
                    list.pointsList.setItems(std::move(rows), std::move(keys));
                }
                showRestorePointsState();
            });
    } catch (...) {
        // No thread to be had for it: the list stays as it was.
    }
}

// Sets the buttons and the bar from pointWork_, the selection and restoredDatabase_; it has to be
// called after a change to one of them. Waiting, for example, leaves only Cancel enabled and hides
// the bar, while Swapping shows the bar but offers no Cancel.
void App::showRestorePointsState() {
    RestorePointsControls& r = controls.restorePoints;
    const int chosen = r.pointsList.selected();
    // The size check also rules out the message rows: with "reading" selected, chosen is 0 and
    // points_.size() is 0, so Restore stays off.
    const bool pointChosen = chosen >= 0 && static_cast<std::size_t>(chosen) < points_.size();
    r.restoreButton.setEnabled(pointWork_ == PointWork::None && pointChosen);
    r.swapButton.setEnabled(pointWork_ == PointWork::None && !restoredDatabase_.empty());
    r.cancelButton.setEnabled(pointWork_ == PointWork::Waiting || pointWork_ == PointWork::Restoring);
    r.progress.setVisible(pointWork_ == PointWork::Restoring || pointWork_ == PointWork::Swapping);
}

void App::onPointChosen() { showRestorePointsState(); }

void App::onPointRestoreClicked() {
    if (pointWork_ != PointWork::None) return;
    const int chosen = controls.restorePoints.pointsList.selected();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= points_.size()) return;
    // The path is kept at the click, so a list refreshed during the wait cannot change which
    // archive is restored.
    pointArchive_ = points_[static_cast<std::size_t>(chosen)].path;
    // Each restore gets a new flag; a cancel meant for an earlier one cannot reach it.
    pointCancel_ = std::make_shared<std::atomic<bool>>(false);
    // After a run or a trial under way: the job starts once it has ended (onJobsRunning).
    if (jobs_.running() || state_.backupRunning) {
        pointWork_ = PointWork::Waiting;
        controls.restorePoints.stageText.setText(std::string(texts::kStageWaitingForRun));
        showRestorePointsState();
        return;
    }
    startPointRestore();
}

// Reached directly from the click or after the wait, with pointArchive_ and pointCancel_ already
// set. Everything taken from the controls is read here, before the job starts, and goes into the
// plan that the job copies.
void App::startPointRestore() {
    RestorePointsControls& r = controls.restorePoints;
    point_restore::Plan plan;
    plan.archive = pointArchive_;
    plan.liveDatabase = liveDatabase();
    reachDatabase(plan, !controls.storeProfileChosen());

    pointWork_ = PointWork::Restoring;
    r.progress.setProgress(0, 0);
    r.stageText.setText(std::string(texts::kStageUnpacking) + fileName(plan.archive));
    showRestorePointsState();
    controls.busyRing.setVisible(true);
    log_.write(std::string(texts::kLogRestoreStarted) + " " + fileName(plan.archive));

    auto restored = std::make_shared<std::string>();
    auto failure = std::make_shared<std::string>();
    auto cancelled = std::make_shared<bool>(false);
    // The job holds its own reference to the flag, so it stays valid even if pointCancel_ is given
    // a new one.
    const auto cancel = pointCancel_;
    try {
        jobs_.start(
            [this, plan, restored, failure, cancelled, cancel] {
                // What the window shows, at most every tenth of a second but at each new stage.
                auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
                point_restore::Stage lastStage = point_restore::Stage::Unpacking;
                auto tell = [&](const point_restore::Progress& p) {
                    const auto now = std::chrono::steady_clock::now();
                    if (p.stage == lastStage && now - last < std::chrono::milliseconds(100)) return;
                    last = now;
                    lastStage = p.stage;
                    jobs_.toWindow([this, p] {
                        RestorePointsControls& w = controls.restorePoints;
                        // A report may be handled after the restore has ended or been cancelled;
                        // these two checks keep it from overwriting the closing text or the
                        // "cancelling" text.
                        if (pointWork_ != PointWork::Restoring) return;
                        if (pointCancel_ && *pointCancel_) return;
                        switch (p.stage) {
                        case point_restore::Stage::Unpacking:
                            w.stageText.setText(std::string(texts::kStageUnpacking) + health::formatSize(p.done) + " / " +
                                                health::formatSize(p.total));
                            w.progress.setProgress(p.done, p.total);
                            break;
                        case point_restore::Stage::Restoring:
                            w.stageText.setText(std::string(texts::kStageRestoring) + p.line);
                            // Only unpacking shows amounts done and total; the later stages set
                            // the bar back to 0 of 0.
                            w.progress.setProgress(0, 0);
                            break;
                        case point_restore::Stage::Checking:
                            w.stageText.setText(std::string(texts::kStageChecking));
                            w.progress.setProgress(0, 0);
                            break;
                        }
                    });
                };
                try {
                    // Inside the try, so the scope has ended before a handler runs, and no
                    // exception leaves the job: each becomes a flag or a text for the closing
                    // callback.
                    const HourglassScope hourglass(jobs_, shell_);
                    *restored = point_restore::restoreBeside(plan, tell, *cancel);
                } catch (const point_restore::Cancelled&) {
                    *cancelled = true;
                } catch (const std::exception& e) {
                    *failure = what(e);
                } catch (...) {
                    *failure = std::string(texts::kUnknownFailure);
                }
            },
            [this, restored, failure, cancelled, live = plan.liveDatabase, server = plan.server] {
                // Records which database the copy was made for, as the plan had it. The profile
                // may be switched before the swap, which must still replace this database and not
                // the one then chosen.
                if (!restored->empty()) {
                    restoredFor_ = live;
                    restoredOnServer_ = server;
                }
                pointRestoreEnded(*restored, *failure, *cancelled);
            });
    } catch (const std::exception& e) {
        pointRestoreEnded({}, what(e), false);
    }
}

// The common end of a restore, also used when the job could not be started. A restored path counts
// first, then a cancel, then the failure. After a cancel or a failure restoredDatabase_ is left
// alone, so a copy from an earlier restore can still be swapped in.
void App::pointRestoreEnded(const std::string& restored, const std::string& failure, bool cancelled) {
    RestorePointsControls& r = controls.restorePoints;
    pointWork_ = PointWork::None;
    controls.busyRing.setVisible(false);
    if (!restored.empty()) {
        restoredDatabase_ = restored;
        log_.write(std::string(texts::kLogRestoreFinished) + " " + platform::nativePath(restored));
        r.stageText.setText(std::string(texts::kPointRestored) + fileName(restored) + std::string(texts::kPointRestoredNext));
    } else if (cancelled) {
        r.stageText.setText(std::string(texts::kRestoreCancelled));
    } else {
        pointFailed(failure);
    }
    readRestorePoints();
    showRestorePointsState();
}

void App::pointFailed(const std::string& text) {
    controls.restorePoints.stageText.setText(text);
    // The box once the job is over: while it waits for the user, nothing waits for it.
    auto box = [this, text] {
        const std::string title(texts::kRestoreFailedTitle);
        if (state_.ending)
            shell_.showNotice(text, title);
        else
            shell_.showMessage(text, title);
    };
    if (jobs_.running())
        jobs_.afterDone(box);
    else
        box();
}

void App::onPointCancelClicked() {
    // While waiting no job has been started, so going back to None is the whole cancel; the flag
    // is not needed.
    if (pointWork_ == PointWork::Waiting) {
        pointWork_ = PointWork::None;
        controls.restorePoints.stageText.setText(std::string(texts::kRestoreCancelled));
        showRestorePointsState();
        return;
    }
    if (pointWork_ != PointWork::Restoring || !pointCancel_) return;
    // Taken at the next piece unpacked, or once the engine's restore is over (it cannot be stopped
    // inside): what was made goes then.
    *pointCancel_ = true;
    controls.restorePoints.stageText.setText(std::string(texts::kStageCancelling));
    controls.restorePoints.cancelButton.setEnabled(false);
}

void App::onSwapClicked() {
    if (pointWork_ != PointWork::None || restoredDatabase_.empty()) return;
    // True means the click has been put off until after a trial, so nothing may be started now.
    if (deferredPastTrial(&App::onSwapClicked)) return;
    if (!jobs_.mayStart() || state_.backupRunning) return;
    RestorePointsControls& r = controls.restorePoints;
    swap_in::Plan plan;
    // Uses the database and the server choice remembered from the restore, not the profile chosen
    // now.
    plan.liveDatabase = restoredFor_;
    plan.restoredDatabase = restoredDatabase_;
    reachDatabase(plan, restoredOnServer_);

    pointWork_ = PointWork::Swapping;
    r.stageText.setText(std::string(texts::kStageSwapping));
    r.progress.setProgress(0, 0);
    showRestorePointsState();
    controls.busyRing.setVisible(true);
    auto kept = std::make_shared<std::string>();
    auto failure = std::make_shared<std::string>();
    try {
        jobs_.start(
            [this, plan, kept, failure] {
                try {
                    const HourglassScope hourglass(jobs_, shell_);
                    *kept = swap_in::swapIn(plan, clock_.now());
                } catch (const std::exception& e) {
                    *failure = what(e);
                } catch (...) {
                    *failure = std::string(texts::kUnknownFailure);
                }
            },
            [this, kept, failure] {
                RestorePointsControls& w = controls.restorePoints;
                pointWork_ = PointWork::None;
                controls.busyRing.setVisible(false);
                if (failure->empty()) {
                    // Forgotten only after success: the Swap button goes off and the same copy
                    // cannot be swapped in twice. After a failure the path stays and the user can
                    // try again.
                    restoredDatabase_.clear();
                    log_.write(std::string(texts::kLogSwappedBefore) + platform::nativePath(*kept) +
                               std::string(texts::kLogSwappedAfter));
                    w.stageText.setText(std::string(texts::kSwapped) + fileName(*kept));
                } else {
                    pointFailed(*failure);
                }
                readRestorePoints();
                showRestorePointsState();
            });
    } catch (const std::exception& e) {
        // The job did not start, so its closing callback will not reset the state; without this
        // the window would stay in Swapping with its buttons off.
        pointWork_ = PointWork::None;
        controls.busyRing.setVisible(false);
        pointFailed(what(e));
        showRestorePointsState();
    }
}

void App::onGuideChosen() {
    const std::string guide = installation_.exeFolder + std::string(names::kGuideFile);
    // A missing guide and one that cannot be opened end in the same message, which names the path.
    if (platform::fileExists(guide) && shell_.openDocument(guide)) return;
    shell_.showMessage(std::string(texts::kGuideMissing) + platform::nativePath(guide), std::string(texts::kMenuGuide));
}

#include "backup/backup_run.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "backup/completion.h"
#include "backup/free_space.h"
#include "backup/second_copy.h"
#include "core/texts.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "zip/zipwriter.h"

namespace {

// Every archive is read back from disk before it takes its name (and so before the backup file is
// deleted): its entry inflated in full, its CRC-32 and sizes checked against its headers. A damaged
// archive fails the run and the backup file stays.
zip::Options archiveOptions() {
    zip::Options options;
    options.readBack = true;
    return options;
}

// Starts compressing the backup file while the service writes it: on two cores the deflate work
// then overlaps the service's instead of doubling the run. The database's size stands in for the
// backup's, unknown until the end. Null when no thread can be started: the archive is then made
// after the request, the ordinary way.
std::unique_ptr<zip::FollowingWriter> followBackupFile(const std::string& archive, const std::string& backupFile,
                                                       const std::string& entry, const std::string& database) {
    std::error_code ec;
    std::uintmax_t hint = std::filesystem::file_size(platform::nativePath(database), ec);
    if (ec) hint = 0;
    try {
        return std::make_unique<zip::FollowingWriter>(archive, backupFile, entry, hint, archiveOptions());
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

BackupRun::BackupRun(MainState& state, WindowControls& controls, Settings& settings,
                     fbservice::ClientLibrary& clientLibrary, Shell& shell, Jobs& jobs, platform::Clock& clock,
                     ActivityLogWriter& log, std::string servicePassword)
    : state_(state), controls_(controls), settings_(settings), clientLibrary_(clientLibrary), shell_(shell), jobs_(jobs),
      clock_(clock), log_(log), servicePassword_(std::move(servicePassword)) {
    // The request runs in the job's work: its lines reach the log on the window's thread.
    request_.onStarting = [this] { log_.writeFromWork(jobs_, texts::kLogBackupStarted); };
    request_.onFinished = [this] { log_.writeFromWork(jobs_, texts::kLogBackupFinished); };
}

BackupRun::RunFiles BackupRun::formNames(const Plan& plan) {
    // The store profile backs up a copy of its database, made afresh for every run (whatever a
    // failed or killed run left under the copy's name goes), so the archive's time is the time of
    // its data. A copy that cannot be made whole fails the run once it has passed its gate.
    const std::string base(plan.store ? names::kStoreBase : names::kDeliveryBase);
    RunFiles n;
    if (plan.store) {
        try {
            const std::string database = plan.databaseFolder + plan.databaseFile;
            const std::string copy = plan.databaseFolder + std::string(names::kStoreDatabaseCopy);
            // The copy must leave the shop's database room to grow on its drive. A database whose
            // size cannot be read fails the copy itself, with its own words.
            std::error_code ec, copyEc;
            const std::uintmax_t size = std::filesystem::file_size(platform::nativePath(database), ec);
            std::uintmax_t replaced = std::filesystem::file_size(platform::nativePath(copy), copyEc);
            if (copyEc) replaced = 0;
            if (!ec)
                free_space::requireRoom(plan.databaseFolder, free_space::neededForCopy(size), free_space::Work::DatabaseCopy,
                                        replaced);
            platform::copyFileSnapshot(database, copy);
        } catch (const platform::Error& e) {
            n.copyFailure = e.what();
        }
    }
    // Two readings of the clock: the entry's stamp, then the archive's (they differ when the
    // minute turns in between).
    n.entry = platform::formatYymmddhhmm(clock_.now()) + " " + base + std::string(names::kBackupExtension);
    n.backupFile = plan.backupFolder + n.entry;
    n.archive = plan.backupFolder + platform::formatYymmddhhmm(clock_.now()) + " " + base +
                std::string(names::kArchiveExtension);
    return n;
}

void BackupRun::reportFailure(const std::string& text, RunTrigger trigger) {
    const std::string title(texts::kBackupFailedTitle);
    if (trigger == RunTrigger::Schedule || state_.ending)
        shell_.showNotice(text, title, noticeKind(text));
    else
        shell_.showMessage(text, title);
}

void BackupRun::run(RunTrigger trigger) {
    if (state_.backupRunning || !jobs_.mayStart()) return;

    settings_.writeRunStart();

    auto job = std::make_shared<Job>();
    job->plan = {trigger, controls_.storeProfileChosen(), state_.databaseFolder, state_.databaseFile, state_.backupFolder,
                 state_.secondDestination};
    // From here the busy guard refuses a second run, and the "X" control the close.
    state_.backupRunning = true;
    try {
        jobs_.start([this, job] { work(*job); }, [this, job] { finish(*job); });
    } catch (...) {
        state_.backupRunning = false;  // no job to end it
        throw;
    }
}

void BackupRun::work(Job& job) {
    RunFiles files;
    try {
        files = formNames(job.plan);
    } catch (const std::exception&) {
        files = {};
    }

    // A backup file of this name (left by a failed run in this minute), or names that could not be
    // formed, end the run quietly. Anything under that name counts, a link too (a dangling one
    // included): the service must never write through it to another place.
    if (files.backupFile.size() <= 4 || platform::entryExists(files.backupFile)) {
        job.gated = true;
        return;
    }

    const auto started = std::chrono::steady_clock::now();
    jobs_.toWindow([this] {
        controls_.busyRing.setEnabled(true);  // turning from its first drawing
        controls_.busyRing.setVisible(true);
        state_.serverIp = names::kLoopback;
        try {
            if (onStarted) onStarted();
        } catch (...) {
            // What listens to a run never costs it.
        }
    });
    RunOutcome& outcome = job.outcome;
    try {
        if (job.plan.store && !files.copyFailure.empty()) throw platform::Error(files.copyFailure);
        checkRoom(job.plan);
        backUpAndArchive(files, job.plan);
        outcome.succeeded = true;
        outcome.archive = files.archive;
        std::error_code ec;
        outcome.archiveSize = std::filesystem::file_size(platform::nativePath(files.archive), ec);
        if (ec) outcome.archiveSize = 0;
    } catch (const std::exception& e) {
        outcome.reason = e.what();
    } catch (...) {
        outcome.reason = std::string(texts::kUnknownFailure);
    }
    // The archive stands whatever becomes of its copy: a copy that fails is logged, never the
    // run's failure.
    if (outcome.succeeded && !second_destination::folderFor(job.plan.secondDestination).empty()) {
        outcome.secondCopy = second_copy::copyArchive(files.archive, job.plan.secondDestination, clock_);
        log_.writeFromWork(jobs_, second_copy::logLine(*outcome.secondCopy));
    }
    outcome.took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
}

void BackupRun::finish(Job& job) {
    if (!job.gated) {
        controls_.busyRing.setVisible(false);
        controls_.busyRing.setEnabled(false);
    }
    state_.backupRunning = false;
    if (job.gated) return;
    job.outcome.finished = clock_.now();
    // The run is over and told (the health, the tray, its balloon) before its box comes: a box that
    // waits for the user (the run the user started) holds nothing while it stands, neither the
    // schedule nor a close.
    if (onOutcome) onOutcome(job.outcome);
    if (!job.outcome.succeeded)
        jobs_.afterDone([this, reason = job.outcome.reason, trigger = job.plan.trigger] { reportFailure(reason, trigger); });
}

void BackupRun::checkRoom(const Plan& plan) {
    // The database the service reads: for the store profile its copy, made by now. The delivery
    // database is the server's file on this machine; when this user may not look at it, the last
    // archive alone is gone by.
    const std::string database = plan.store ? plan.databaseFolder + std::string(names::kStoreDatabaseCopy)
                                            : plan.databaseFolder + plan.databaseFile;
    std::error_code ec;
    std::optional<std::uintmax_t> databaseSize = std::filesystem::file_size(platform::nativePath(database), ec);
    if (ec) databaseSize.reset();
    const std::uintmax_t needed = free_space::neededForRun(
        databaseSize, free_space::newestArchiveSize(plan.backupFolder, plan.store ? names::kStoreBase : names::kDeliveryBase));
    // A folder whose room cannot be told (a missing drive) is left to the request, which fails
    // with the service's own words.
    try {
        free_space::requireRoom(plan.backupFolder, needed, free_space::Work::Backup);
    } catch (const platform::Error&) {
        // The copy would only hold the room the next run needs, where it shares the drive.
        if (plan.store) platform::deleteFile(database);
        throw;
    }
}

void BackupRun::backUpAndArchive(const RunFiles& files, const Plan& plan) {
    const bool store = plan.store;
    const std::string copy = plan.databaseFolder + std::string(names::kStoreDatabaseCopy);
    if (store) {
        clientLibrary_.path = names::kStoreClientLibraryFile;
        request_.database = copy;
        request_.host.clear();
        request_.protocol = fbservice::Protocol::Local;
    } else {
        request_.database = plan.databaseFolder + plan.databaseFile;
        // Every run that passes its gate asks the server on this machine, whatever address the
        // settings hold.
        request_.host = serverHost;
        request_.protocol = fbservice::Protocol::TcpIp;
    }
    request_.clientLibrary = &clientLibrary_;
    request_.silenceLimit = silenceLimit;
    // The next request loads the client library the settings name now.
    clientLibrary_.release();
    request_.user = names::kServiceUser;
    request_.password = servicePassword_;

    // An archive of the same name (an earlier run in this minute) is not deleted up front: the
    // writer replaces it only once the new archive is whole, so a failing run keeps it.
    request_.backupFile = files.backupFile;
    // The engine inside this process writes into a file that is there already, keeping its mode:
    // made first, it is readable by its owner only, as it holds every customer record. (The
    // server of the delivery-agency profile makes its own, as its own user.)
    if (store) platform::createPrivateFile(files.backupFile);
    try {
        runRequestAndArchive(files, store ? copy : std::string());
    } catch (...) {
        // A request that fails before the engine has written anything leaves our empty file,
        // which would stop every run of this minute at the gate.
        if (store && platform::isEmptyFile(files.backupFile)) platform::deleteFile(files.backupFile);
        throw;
    }

    // The archive holds the backup now: its completion record goes first, so that a kill in
    // between leaves a backup file the next start removes, never a record that vouches for nothing.
    platform::deleteFile(completion::recordOf(files.backupFile));
    platform::deleteFile(files.backupFile);
}

void BackupRun::runRequestAndArchive(const RunFiles& files, const std::string& databaseCopy) {
    // A failing request unwinds through the follower first: its threads stop and its temporary
    // file goes before the box shows the service's message.
    const auto follower = followBackupFile(files.archive, files.backupFile, files.entry, request_.database);
    {
        const HourglassScope hourglass(jobs_, shell_);
        request_.run();
    }
    // The service reported the backup finished: from here the backup file is a whole backup, kept
    // by the next start if the archive does not come of it. A record that cannot be written (a full
    // disk) costs only that.
    try {
        completion::write(files.backupFile, files.archive.substr(files.archive.find_last_of("\\/") + 1));
    } catch (const std::exception&) {
    }
    // The copy of the database has served: the backup file holds it now. It goes while the
    // archive is finished, not after (it holds every customer record, and its deletion takes a
    // moment of its own).
    if (!databaseCopy.empty()) platform::deleteFile(databaseCopy);
    // Written under a temporary name, flushed, read back and renamed: the archive is safely and
    // wholly on disk before the backup file is deleted. The follower checks what it
    // compressed against the finished backup file and compresses it again on any difference.
    if (follower) {
        follower->finish();
    } else {
        zip::writeSingleEntry(files.archive, files.backupFile, files.entry, archiveOptions());
    }
}

#include "backup/backup_run.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "core/busy_scope.h"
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
                     fbservice::ClientLibrary& clientLibrary, Shell& shell, platform::Clock& clock,
                     ActivityLogWriter& log, std::string servicePassword)
    : state_(state), controls_(controls), settings_(settings), clientLibrary_(clientLibrary), shell_(shell),
      clock_(clock), servicePassword_(std::move(servicePassword)) {
    request_.onStarting = [&log] { log.write(texts::kLogBackupStarted); };
    request_.onFinished = [&log] { log.write(texts::kLogBackupFinished); };
}

BackupRun::RunFiles BackupRun::formNames(bool store) {
    // The store profile backs up a copy of its database, made afresh for every run (whatever a
    // failed or killed run left under the copy's name goes), so the archive's time is the time of
    // its data. A copy that cannot be made whole fails the run once it has passed its gate.
    const std::string base(store ? names::kStoreBase : names::kDeliveryBase);
    RunFiles n;
    if (store) {
        try {
            platform::copyFileSnapshot(state_.databaseFolder + state_.databaseFile,
                                       state_.databaseFolder + std::string(names::kStoreDatabaseCopy));
        } catch (const platform::Error& e) {
            n.copyFailure = e.what();
        }
    }
    // Two readings of the clock: the entry's stamp, then the archive's (they differ when the
    // minute turns in between).
    n.entry = platform::formatYymmddhhmm(clock_.now()) + " " + base + std::string(names::kBackupExtension);
    n.backupFile = state_.backupFolder + n.entry;
    n.archive = state_.backupFolder + platform::formatYymmddhhmm(clock_.now()) + " " + base +
                std::string(names::kArchiveExtension);
    return n;
}

void BackupRun::reportFailure(const std::string& text, RunTrigger trigger) {
    const std::string title(texts::kBackupFailedTitle);
    if (trigger == RunTrigger::Schedule)
        shell_.showNotice(text, title);
    else
        shell_.showMessage(text, title);
}

void BackupRun::run(RunTrigger trigger) {
    if (state_.backupRunning) return;

    settings_.writeRunStart();

    const bool storeCopy = controls_.storeProfileChosen();
    RunFiles files;
    try {
        files = formNames(storeCopy);
    } catch (const std::exception&) {
        files = {};
    }

    // A backup file of this name (left by a failed run in this minute), or names that could not be
    // formed, end the run quietly. Anything under that name counts, a link too (a dangling one
    // included): the service must never write through it to another place.
    if (files.backupFile.size() <= 4 || platform::entryExists(files.backupFile)) return;

    RunOutcome outcome;
    {
        const BusyScope busy(state_.backupRunning, controls_.busyRing);
        // Draws the indicator; a run asked for meanwhile stops at the busy guard.
        shell_.processMessages();
        state_.serverIp = names::kLoopback;
        try {
            if (storeCopy && !files.copyFailure.empty()) throw platform::Error(files.copyFailure);
            backUpAndArchive(files, controls_.storeProfileChosen());
            outcome.succeeded = true;
            outcome.archive = files.archive;
            std::error_code ec;
            outcome.archiveSize = std::filesystem::file_size(platform::nativePath(files.archive), ec);
            if (ec) outcome.archiveSize = 0;
        } catch (const std::exception& e) {
            outcome.reason = e.what();
            reportFailure(outcome.reason, trigger);
        }
    }
    outcome.finished = clock_.now();
    if (onOutcome) onOutcome(outcome);
}

void BackupRun::backUpAndArchive(const RunFiles& files, bool store) {
    const std::string copy = state_.databaseFolder + std::string(names::kStoreDatabaseCopy);
    if (store) {
        clientLibrary_.path = names::kStoreClientLibraryFile;
        request_.database = copy;
        request_.host.clear();
        request_.protocol = fbservice::Protocol::Local;
    } else {
        request_.database = state_.databaseFolder + state_.databaseFile;
        request_.host = state_.serverIp;
        request_.protocol = fbservice::Protocol::TcpIp;
    }
    request_.clientLibrary = &clientLibrary_;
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
        runRequestAndArchive(files);
    } catch (...) {
        // A request that fails before the engine has written anything leaves our empty file,
        // which would stop every run of this minute at the gate.
        if (store && platform::isEmptyFile(files.backupFile)) platform::deleteFile(files.backupFile);
        throw;
    }

    if (store) platform::deleteFile(copy);
    platform::deleteFile(files.backupFile);
}

void BackupRun::runRequestAndArchive(const RunFiles& files) {
    // A failing request unwinds through the follower first: its threads stop and its temporary
    // file goes before the box shows the service's message.
    const auto follower = followBackupFile(files.archive, files.backupFile, files.entry, request_.database);
    {
        const HourglassScope hourglass(shell_);
        request_.run();
    }
    // Written under a temporary name, flushed, read back and renamed: the archive is safely and
    // wholly on disk before the backup file and the copy are deleted. The follower checks what it
    // compressed against the finished backup file and compresses it again on any difference.
    if (follower) {
        follower->finish();
    } else {
        zip::writeSingleEntry(files.archive, files.backupFile, files.entry, archiveOptions());
    }
}

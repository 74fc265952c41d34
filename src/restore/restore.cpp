#include "restore/restore.h"

#include <exception>
#include <memory>

#include "core/texts.h"
#include "platform/error.h"
#include "platform/files.h"

Restore::Restore(const MainState& state, controls::BusyRing& busyRing, fbservice::ClientLibrary& clientLibrary,
                 Shell& shell, Jobs& jobs, ActivityLogWriter& log, const Installation& installation)
    : state_(state), busyRing_(busyRing), clientLibrary_(clientLibrary), shell_(shell), jobs_(jobs), log_(log), installation_(installation) {}

std::string Restore::sourcePath() const { return installation_.exeFolder + std::string(names::kRestoreSource); }
std::string Restore::targetPath() const { return installation_.exeFolder + std::string(names::kRestoreTarget); }
std::string Restore::scratchPath() const { return targetPath() + std::string(names::kRestoreScratchSuffix); }

void Restore::run() {
    if (!jobs_.mayStart()) return;
    const std::string source = sourcePath();
    if (!platform::fileExists(source)) {
        shell_.showMessage(std::string(texts::kRestoreSourceMissing), std::string(texts::kRestoreFailedTitle));
        return;
    }
    // A pipe or a device would hold the request for as long as it gives no data.
    if (!platform::isRegularFile(source)) {
        shell_.showMessage(std::string(texts::kRestoreSourceNotAFile) + source, std::string(texts::kRestoreFailedTitle));
        return;
    }
    busyRing_.setVisible(true);  // stands still
    auto failure = std::make_shared<std::string>();
    try {
        jobs_.start(
            [this, source, failure] {
                try {
                    restore(source, targetPath());
                } catch (const std::exception& e) {
                    *failure = e.what();
                    if (failure->empty()) *failure = std::string(texts::kUnknownFailure);
                } catch (...) {
                    *failure = std::string(texts::kUnknownFailure);
                }
            },
            [this, failure] {
                busyRing_.setVisible(false);
                // The box once the restore is over: while it waits for the user, nothing waits for it.
                if (failure->empty()) return;
                jobs_.afterDone([this, text = *failure] {
                    const std::string title(texts::kRestoreFailedTitle);
                    if (state_.ending)
                        shell_.showNotice(text, title);
                    else
                        shell_.showMessage(text, title);
                });
            });
    } catch (...) {
        busyRing_.setVisible(false);
    }
}

void Restore::restore(const std::string& source, const std::string& target) {
    // The log lines are written here rather than by the request: the start line comes before the
    // target is looked at, the completion line only once the target has its name.
    log_.writeFromWork(jobs_, texts::kLogRestoreStarted);
    // Create-only: an existing database is never replaced.
    if (platform::entryExists(target)) throw platform::Error(std::string(texts::kRestoreTargetExists) + target);
    request_.clientLibrary = &clientLibrary_;
    clientLibrary_.release();
    request_.user = names::kServiceUser;
    request_.password = installation_.servicePassword;
    request_.protocol = fbservice::Protocol::Local;
    request_.options = fbservice::RestoreOption::Create;
    // Built under a scratch name: a restore that fails or is killed halfway leaves a database in
    // maintenance mode, and that must never carry the target's name.
    const std::string scratch = scratchPath();
    platform::deleteFile(scratch);  // ours, left by a restore that was killed
    request_.database = scratch;
    request_.backupFile = source;
    try {
        {
            const HourglassScope hourglass(jobs_, shell_);
            request_.run();
        }
        platform::renameNoReplace(scratch, target);
    } catch (const std::exception&) {
        platform::deleteFile(scratch);
        throw;
    }
    log_.writeFromWork(jobs_, texts::kLogRestoreFinished);
}

#include "restore/restore.h"

#include <exception>

#include "app/busy_scope.h"
#include "app/texts.h"
#include "platform/files.h"

Restore::Restore(controls::BusyRing& busyRing, fbservice::ClientLibrary& clientLibrary, Shell& shell,
                 ActivityLogWriter& log, const Installation& installation)
    : busyRing_(busyRing), clientLibrary_(clientLibrary), shell_(shell), installation_(installation) {
    request_.onStarting = [&log] { log.write(texts::kLogRestoreStarted); };
    request_.onFinished = [&log] { log.write(texts::kLogRestoreFinished); };
}

std::string Restore::sourcePath() const { return installation_.exeFolder + std::string(names::kRestoreSource); }
std::string Restore::targetPath() const { return installation_.exeFolder + std::string(names::kRestoreTarget); }

void Restore::run() {
    const std::string source = sourcePath();
    if (!platform::fileExists(source)) {
        shell_.showMessage(std::string(texts::kRestoreSourceMissing), std::string(texts::kRestoreFailedTitle));
        return;
    }
    const BusyScope busy(busyRing_);  // stands still
    try {
        shell_.processMessages();
        restore(source, targetPath());
    } catch (const std::exception& e) {
        shell_.showMessage(e.what(), std::string(texts::kRestoreFailedTitle));
    }
}

void Restore::restore(const std::string& source, const std::string& target) {
    request_.clientLibrary = &clientLibrary_;
    clientLibrary_.release();
    request_.user = names::kServiceUser;
    request_.password = installation_.servicePassword;
    request_.protocol = fbservice::Protocol::Local;
    request_.options = fbservice::RestoreOption::Create;
    request_.database = target;
    request_.backupFile = source;
    // Looked at right before the request: a restore run during the message processing above may
    // have made the target, and that one must not be touched.
    const bool targetExisted = platform::fileExists(target);
    try {
        const HourglassScope hourglass(shell_);
        request_.run();
    } catch (const std::exception&) {
        // A damaged source can leave a half-built database; it must not look like a restored
        // one. A target that was there before is never ours to delete.
        if (!targetExisted) platform::deleteFile(target);
        throw;
    }
}

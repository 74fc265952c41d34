#include "health/health.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "core/second_destination.h"
#include "core/texts.h"
#include "health/rules.h"
#include "platform/files.h"

namespace health {

Health::Health(const MainState& state, const WindowControls& controls, controls::TrayIcon& tray, std::string recordPath)
    : state_(state), controls_(controls), tray_(tray), recordPath_(std::move(recordPath)) {
    publish();
}

void Health::start() {
    record_ = readRecord(recordPath_);
    newestInFolder_ = newestArchiveIn(state_.backupFolder);
    publish();
}

void Health::refresh(const platform::LocalTime& now) {
    if (!startedAt_) startedAt_ = now;
    now_ = now;
    newestInFolder_ = newestArchiveIn(state_.backupFolder);
    publish();
}

void Health::runEnded(const RunOutcome& outcome) {
    // A run that ended is the earliest sign of the program running when it comes before the
    // first clock minute.
    if (!startedAt_) startedAt_ = outcome.finished;
    if (outcome.succeeded)
        record_.good = GoodArchive{outcome.archive, outcome.finished, outcome.archiveSize};
    else
        record_.failure = Failure{outcome.finished, outcome.reason};
    if (outcome.secondCopy) record_.second = outcome.secondCopy;
    save();
    newestInFolder_ = newestArchiveIn(state_.backupFolder);
    publish();
}

void Health::trialEnded(const TrialResult& result) {
    record_.trial = result;
    save();
    publish();
}

void Health::secondCopyEnded(const SecondCopy& copy) {
    record_.second = copy;
    save();
    publish();
}

void Health::reportEnded(std::optional<Report> report) {
    report_ = std::move(report);
    publish();
}

std::optional<GoodArchive> Health::lastGood() const {
    std::optional<GoodArchive> recorded;
    if (record_.good && platform::isRegularFile(record_.good->path)) recorded = record_.good;
    if (!recorded) return newestInFolder_;
    if (!newestInFolder_ || newestInFolder_->path == recorded->path) return recorded;
    // Two different archives: the names' stamps tell which run began later (the recorded time is
    // when its run ended, so it is compared by its own stamp).
    const std::size_t slash = recorded->path.find_last_of("\\/");
    const auto recordedStamp = archiveStamp(slash == std::string::npos ? recorded->path : recorded->path.substr(slash + 1));
    if (recordedStamp && later(newestInFolder_->time, *recordedStamp)) return newestInFolder_;
    return recorded;
}

bool Health::trialRanOn(const platform::LocalTime& now) const {
    return record_.trial && record_.trial->time.year == now.year && record_.trial->time.month == now.month &&
           record_.trial->time.day == now.day;
}

void Health::save() noexcept {
    try {
        writeRecord(recordPath_, record_);
    } catch (const std::exception&) {
        // The record is a convenience: without it the next start reads the folder alone.
    }
}

void Health::publish() {
    const std::optional<GoodArchive> good = lastGood();
    const bool trialOn = state_.trialRestore;
    const bool runFailed = record_.failure && (!good || later(record_.failure->time, good->time));
    const bool trialFailed = trialOn && record_.trial && !record_.trial->passed && good &&
                             record_.trial->archive == good->path;

    controls::HealthState s = good ? controls::HealthState::Good : controls::HealthState::None;
    if (runFailed || trialFailed) {
        s = controls::HealthState::Failed;
    } else if (now_ && startedAt_) {
        // Counted while the program runs: from its start, or from the last good archive if later.
        const platform::LocalTime since = good && later(good->time, *startedAt_) ? good->time : *startedAt_;
        if (isStale(since, *now_, controls_.scheduleItem(), controls_.quietHoursCheck.checked())) s = controls::HealthState::Stale;
    }

    std::string tip = controls_.trayIcon.hint;
    const auto line = [&](const std::string& text) { tip += "\n" + text; };
    if (s == controls::HealthState::Good) line(std::string(texts::kHealthGood));
    if (s == controls::HealthState::Failed) line(std::string(texts::kHealthFailed));
    if (s == controls::HealthState::Stale) line(std::string(texts::kHealthStale));
    // The last copy to the second destination now set (one made to another folder is not its
    // news). A failed one comes first, where a short tool tip still shows it.
    const std::string secondFolder = second_destination::folderFor(state_.secondDestination);
    const bool secondShown = !secondFolder.empty() && record_.second && record_.second->copy.starts_with(secondFolder);
    if (secondShown && !record_.second->copied)
        line(std::string(texts::kSecondCopyFailed) + platform::formatLogStamp(record_.second->time) + ": " +
             shortReason(record_.second->reason));
    // A report that did not reach the monitoring service, as high as the second copy's failure:
    // nobody far away hears of this PC meanwhile.
    const auto hhmm = [](const platform::LocalTime& t) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
        return std::string(text);
    };
    if (report_ && !report_->delivered)
        line(std::string(texts::kReportFailed) + hhmm(report_->time) + ": " + shortReason(report_->reason));
    if (good) line(std::string(texts::kLastGoodArchive) + platform::formatLogStamp(good->time) + ", " + formatSize(good->size));
    if (runFailed)
        line(std::string(texts::kLastFailure) + platform::formatLogStamp(record_.failure->time) + ": " +
             shortReason(record_.failure->reason));
    if (trialOn && record_.trial) {
        if (record_.trial->passed)
            line(std::string(texts::kTrialPassed) + platform::formatLogStamp(record_.trial->time));
        else
            line(std::string(texts::kTrialFailed) + platform::formatLogStamp(record_.trial->time) + ": " +
                 shortReason(record_.trial->reason));
    }
    if (secondShown && record_.second->copied)
        line(std::string(texts::kSecondCopiedBefore) + platform::formatLogStamp(record_.second->time) +
             std::string(texts::kSecondCopiedAfter));
    if (report_ && report_->delivered)
        line(std::string(texts::kReportSentBefore) + hhmm(report_->time) + std::string(texts::kReportSentAfter));
    tray_.setHealth(s, std::move(tip));
}

} // namespace health

#include "health/health.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "core/installation.h"
#include "core/texts.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace health {

namespace {

constexpr long long kSecondsPerDay = 86400;
// Quiet hours as the schedule keeps them: the hour rules rest from 18 to 22 o'clock, the
// half-hour rule from 18 to 20.
constexpr int kQuietFrom = 18;
constexpr int kQuietUntilHourRules = 22;
constexpr int kQuietUntilHalfHourRule = 20;
// A tool tip or a balloon shows a line, not a report.
constexpr std::size_t kShortReasonChars = 100;

auto key(const platform::LocalTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second); }
bool later(const platform::LocalTime& a, const platform::LocalTime& b) { return key(a) > key(b); }

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The seconds of [from, to) that fall between fromHour and untilHour of any day.
long long secondsInDailyWindow(long long from, long long to, int fromHour, int untilHour) {
    long long total = 0;
    for (long long day = floorDiv(from, kSecondsPerDay); day * kSecondsPerDay < to; ++day) {
        const long long a = std::max(from, day * kSecondsPerDay + fromHour * 3600LL);
        const long long b = std::min(to, day * kSecondsPerDay + untilHour * 3600LL);
        if (b > a) total += b - a;
    }
    return total;
}

bool validTime(const platform::LocalTime& t) {
    return t.year >= 1970 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::string formatTime(const platform::LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

bool readInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<platform::LocalTime> parseTime(std::string_view s) {
    // "YYYY-MM-DD HH:MM:SS"
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    for (std::size_t i : {0u, 5u, 8u, 11u, 14u, 17u})
        for (std::size_t j = i; j < i + (i == 0 ? 4u : 2u); ++j)
            if (s[j] < '0' || s[j] > '9') return std::nullopt;
    platform::LocalTime t;
    if (!readInt(s.substr(0, 4), t.year) || !readInt(s.substr(5, 2), t.month) || !readInt(s.substr(8, 2), t.day) ||
        !readInt(s.substr(11, 2), t.hour) || !readInt(s.substr(14, 2), t.minute) || !readInt(s.substr(17, 2), t.second))
        return std::nullopt;
    if (!validTime(t)) return std::nullopt;
    return t;
}

std::string escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::filesystem::path fsPath(const std::string& programPath) {
    const std::string native = platform::nativePath(programPath);
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

std::string readWholeFile(const std::string& programPath) {
    std::error_code ec;
    const std::filesystem::path p = fsPath(programPath);
    const auto size = std::filesystem::file_size(p, ec);
    // A record is a few hundred bytes: anything large is not ours.
    if (ec || size > 64 * 1024) return {};
    std::ifstream in(p, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

std::uintmax_t sizeOf(const std::string& programPath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(fsPath(programPath), ec);
    return ec ? 0 : size;
}

bool iequals(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// "yymmddhhmm <base>.zip" with one of our two bases; the time its stamp names.
std::optional<platform::LocalTime> archiveStamp(std::string_view name) {
    constexpr std::size_t kStamp = 10;
    if (name.size() <= kStamp + 1 || name[kStamp] != ' ') return std::nullopt;
    for (std::size_t i = 0; i < kStamp; ++i)
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    const std::string_view rest = name.substr(kStamp + 1);
    bool ours = false;
    for (std::string_view base : {names::kDeliveryBase, names::kStoreBase})
        ours = ours || iequals(rest, std::string(base) + std::string(names::kArchiveExtension));
    if (!ours) return std::nullopt;
    const auto two = [&](std::size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
    platform::LocalTime t{2000 + two(0), two(2), two(4), two(6), two(8), 0};
    if (!validTime(t)) return std::nullopt;
    return t;
}

} // namespace

// ---- the record ----

std::string formatRecord(const Record& r) {
    std::string out = "[HEALTH]\r\n";
    const auto line = [&](std::string_view k, std::string_view v) {
        out += k;
        out += '=';
        out += escape(v);
        out += "\r\n";
    };
    if (r.good) {
        line("GOOD_ARCHIVE", r.good->path);
        line("GOOD_TIME", formatTime(r.good->time));
        line("GOOD_SIZE", std::to_string(r.good->size));
    }
    if (r.failure) {
        line("FAILURE_TIME", formatTime(r.failure->time));
        line("FAILURE_REASON", r.failure->reason);
    }
    if (r.trial) {
        line("TRIAL_TIME", formatTime(r.trial->time));
        line("TRIAL_PASSED", r.trial->passed ? "1" : "0");
        line("TRIAL_ARCHIVE", r.trial->archive);
        line("TRIAL_REASON", r.trial->reason);
    }
    return out;
}

Record parseRecord(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || line.starts_with('[')) continue;
        values.emplace(std::string(line.substr(0, eq)), unescape(line.substr(eq + 1)));
    }
    const auto get = [&](std::string_view k) -> const std::string* {
        const auto it = values.find(k);
        return it == values.end() ? nullptr : &it->second;
    };

    Record r;
    if (const auto *path = get("GOOD_ARCHIVE"), *time = get("GOOD_TIME"), *size = get("GOOD_SIZE");
        path && time && size && !path->empty()) {
        std::uintmax_t n = 0;
        const auto [end, ec] = std::from_chars(size->data(), size->data() + size->size(), n);
        const auto t = parseTime(*time);
        if (t && ec == std::errc() && end == size->data() + size->size()) r.good = GoodArchive{*path, *t, n};
    }
    if (const auto *time = get("FAILURE_TIME"), *reason = get("FAILURE_REASON"); time && reason) {
        if (const auto t = parseTime(*time)) r.failure = Failure{*t, *reason};
    }
    if (const auto *time = get("TRIAL_TIME"), *passed = get("TRIAL_PASSED"), *archive = get("TRIAL_ARCHIVE"),
        *reason = get("TRIAL_REASON");
        time && passed && archive && reason && (*passed == "1" || *passed == "0")) {
        if (const auto t = parseTime(*time)) r.trial = TrialResult{*t, *passed == "1", *archive, *reason};
    }
    return r;
}

// ---- the rules ----

int staleAfterMinutes(ScheduleItem item) {
    switch (item) {
    case ScheduleItem::Every30Minutes: return 2 * 30;
    case ScheduleItem::EveryHour: return 2 * 60;
    case ScheduleItem::Every2Hours: return 2 * 120;
    case ScheduleItem::Every3Hours: return 2 * 180;
    case ScheduleItem::Every4Hours: return 2 * 240;
    default: return 24 * 60;
    }
}

bool isStale(const platform::LocalTime& since, const platform::LocalTime& now, ScheduleItem item, bool quietHours) {
    const long long allowed = staleAfterMinutes(item) * 60LL;
    const long long from = platform::wallSeconds(since);
    const long long to = platform::wallSeconds(now);
    long long elapsed = to - from;
    if (elapsed <= allowed) return false;
    const bool scheduled = staleAfterMinutes(item) != 24 * 60;
    if (quietHours && scheduled) {
        const int until = item == ScheduleItem::Every30Minutes ? kQuietUntilHalfHourRule : kQuietUntilHourRules;
        elapsed -= secondsInDailyWindow(from, to, kQuietFrom, until);
    }
    return elapsed > allowed;
}

std::string shortReason(std::string_view text) {
    // The first line that says something.
    std::string_view line;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        line = text.substr(0, end);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
            break;
        }
        line = {};
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Cut at a character boundary of the UTF-8 text.
    std::size_t chars = 0, i = 0;
    for (; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (chars == kShortReasonChars) break;
        ++chars;
    }
    if (i == line.size()) return std::string(line);
    return std::string(line.substr(0, i)) + "…";
}

std::string formatSize(std::uintmax_t bytes) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
    return buf;
}

std::optional<GoodArchive> newestArchiveIn(const std::string& folder) {
    // Only a drive folder ("x:\...\"): the empty text the state holds before its defaults would
    // list the current folder.
    if (folder.size() < 3 || folder[1] != ':' || folder.back() != '\\') return std::nullopt;
    std::vector<std::string> names;
    platform::listFiles(folder, names::kArchiveMask, names);
    std::optional<GoodArchive> newest;
    for (const std::string& name : names) {
        const auto stamp = archiveStamp(name);
        if (!stamp || (newest && !later(*stamp, newest->time))) continue;
        const std::string path = folder + name;
        if (!platform::isRegularFile(path)) continue;
        newest = GoodArchive{path, *stamp, sizeOf(path)};
    }
    return newest;
}

// ---- the state ----

Health::Health(const MainState& state, const WindowControls& controls, controls::TrayHealth& tray, std::string recordPath)
    : state_(state), controls_(controls), tray_(tray), recordPath_(std::move(recordPath)) {
    publish();
}

void Health::start() {
    record_ = parseRecord(readWholeFile(recordPath_));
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
    save();
    newestInFolder_ = newestArchiveIn(state_.backupFolder);
    publish();
}

void Health::trialEnded(const TrialResult& result) {
    record_.trial = result;
    save();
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
        platform::replaceFile(recordPath_, formatRecord(record_));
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
    tray_.set(s, std::move(tip));
}

} // namespace health

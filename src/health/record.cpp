/*
 * Converts the health record to text and back, and reads and writes its file. Writing puts out all
 * the lines of a part or none; reading gathers the lines into a map by key, then builds each part
 * only if all its fields are there and valid. One damaged part therefore does not cost the others.
 * Keys, time layout and escaping must stay matched between the two directions, or records already
 * on disk lose parts.
 */
#include "health/record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace health {

namespace {

std::string formatTime(const platform::LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// The whole text must be the number: "12x" stops early at the x and is refused.
bool readInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<platform::LocalTime> parseTime(std::string_view s) {
    // "YYYY-MM-DD HH:MM:SS"
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    // Checks the digits of the year (four) and the other fields (two each). from_chars accepts a
    // minus sign, so without this an hour of "-0" would pass as 0.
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

// Keeps a value on one line. The backslash is doubled so that the path C:\new is written as
// C:\\new and its \n does not read back as a line break. An equals sign needs no escape, as the
// reader splits at the first one and the keys hold none.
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
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char next = s[++i];
        // Any other escaped character stands for itself, which also turns a doubled backslash into
        // one.
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

} // namespace

// Each field is checked against its own range; the day's limit is 31 in every month.
bool validTime(const platform::LocalTime& t) {
    return t.year >= 1970 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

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
    if (r.second) {
        line("SECOND_TIME", formatTime(r.second->time));
        line("SECOND_COPIED", r.second->copied ? "1" : "0");
        line("SECOND_COPY", r.second->copy);
        line("SECOND_REASON", r.second->reason);
    }
    return out;
}

Record parseRecord(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    for (const std::string_view line : platform::lines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || line.starts_with('[')) continue;
        // emplace keeps the first value when a key comes twice.
        values.emplace(std::string(line.substr(0, eq)), unescape(line.substr(eq + 1)));
    }
    // Null means the key is absent, while an empty value gives a pointer to an empty string. A
    // passed trial with no reason therefore still reads as whole.
    const auto get = [&](std::string_view k) -> const std::string* {
        const auto it = values.find(k);
        return it == values.end() ? nullptr : &it->second;
    };

    Record r;
    if (const auto *path = get("GOOD_ARCHIVE"), *time = get("GOOD_TIME"), *size = get("GOOD_SIZE");
        path && time && size && !path->empty()) {
        std::uintmax_t n = 0;
        // Reading into an unsigned type refuses a minus sign, and a number too large is reported
        // in ec.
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
    if (const auto *time = get("SECOND_TIME"), *copied = get("SECOND_COPIED"), *copy = get("SECOND_COPY"),
        *reason = get("SECOND_REASON");
        time && copied && copy && reason && (*copied == "1" || *copied == "0")) {
        if (const auto t = parseTime(*time)) r.second = SecondCopy{*t, *copied == "1", *copy, *reason};
    }
    return r;
}

Record readRecord(const std::string& path) noexcept {
    // Nothing may leave a noexcept function, as that would end the program; every exception
    // becomes an empty record.
    try {
        // A record is a few hundred bytes: anything large is not ours.
        return parseRecord(platform::readSmallFile(platform::nativePath(path), 64 * 1024));
    } catch (...) {
        return {};
    }
}

void writeRecord(const std::string& path, const Record& record) { platform::replaceFile(path, formatRecord(record)); }

} // namespace health

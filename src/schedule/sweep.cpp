// Archive retention: archives in the backup folder whose names begin with a date older than a
// cut-off are deleted. The date is read from the name alone, never from the file's times.
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/mainu.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr int kStartupSweepHours = 168;
constexpr int kNoonSweepHours = 96;
constexpr std::size_t kDateChars = 6;  // "YYMMDD" at the start of an archive's name

[[noreturn]] void not_an_integer(std::string_view text) {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The integer conversion that archive names have always been read with: leading blanks, an
// optional sign, then decimal digits, or hexadecimal digits behind "$", "x", "X", "0x" or "0X".
// Anything else, nothing at all, or a value outside the 32-bit range throws.
int to_int(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) not_an_integer(text);

    long long value = 0;
    for (; i < text.size(); ++i) {
        const int d = digit_value(text[i], base);
        if (d < 0) not_an_integer(text);
        value = value * base + d;
        if (value > -static_cast<long long>(INT_MIN)) not_an_integer(text);
    }
    if (negative) value = -value;
    if (value > INT_MAX) not_an_integer(text);
    return static_cast<int>(value);
}

// Drops blanks and control characters at both ends.
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first n characters of a UTF-8 text (all of it when shorter); a character is never cut.
std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t end = 0, count = 0;
    for (; end < s.size(); ++end) {
        const bool starts_char = (static_cast<unsigned char>(s[end]) & 0xC0) != 0x80;
        if (starts_char && count++ == n) break;
    }
    return s.substr(0, end);
}

// A drive folder value such as "d:\VORUN_BACKUP\". Anything else (above all the empty text that
// backupdir holds before the window's creation handler has run) names no backup folder: listing
// it would fall on the current folder, and deleting would reach the drive's root.
bool is_drive_folder(std::string_view dir) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return dir.size() >= 3 && letter(dir[0]) && dir[1] == ':' && dir[2] == '\\' && dir.back() == '\\';
}

} // namespace

void Tmainf::SearchFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list) {
    // The folder ends in a separator, so folder + mask is the listing's pattern.
    platform::list_files(folder, mask, list);
}

void Tmainf::ArchiveSweep(int hours, bool stopOnBadName) {
    if (!is_drive_folder(backupdir)) return;

    const std::string cutoff = platform::stamp_yymmdd(platform::add_hours(clock.now(), -hours));
    std::vector<std::string> names;
    SearchFiles(backupdir, "*.zip", names);

    // Throws when the name's date does not convert.
    const auto consider = [&](const std::string& name) {
        const std::string_view trimmed = trim(name);
        if (trimmed.empty()) return;
        const int key = to_int(first_chars(trimmed, kDateChars));
        if (key < to_int(cutoff)) platform::delete_file(backupdir + "\\" + std::string(trimmed));
    };

    for (const std::string& name : names) {
        if (stopOnBadName) {
            consider(name);  // a name that does not convert ends the pass
        } else {
            try {
                consider(name);
            } catch (...) {
                // not an archive of ours: leave it and go on
            }
        }
    }
}

void Tmainf::StartupSweep() {
    try {
        ArchiveSweep(kStartupSweepHours, true);
    } catch (...) {
        // start-up goes on whatever the sweep met
    }
}

void Tmainf::NoonSweep() { ArchiveSweep(kNoonSweepHours, false); }

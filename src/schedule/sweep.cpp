// Archive retention: archives in the backup folder whose names begin with a date older than a
// cut-off are deleted. The date is read from the name alone, never from the file's times.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/mainu.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr int kStartupSweepHours = 168;
constexpr int kNoonSweepHours = 96;
constexpr std::size_t kDateChars = 6;  // "YYMMDD" at the start of an archive's name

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
        const std::string_view trimmed = platform::trim(name);
        if (trimmed.empty()) return;
        const int key = platform::str_to_int(platform::first_chars(trimmed, kDateChars));
        if (key < platform::str_to_int(cutoff)) platform::delete_file(backupdir + "\\" + std::string(trimmed));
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

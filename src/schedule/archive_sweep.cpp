#include "schedule/archive_sweep.h"

#include <cstddef>
#include <exception>
#include <string_view>

#include "core/installation.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr int kStartupSweepHours = 168;
constexpr int kNoonSweepHours = 96;
constexpr std::size_t kDateChars = 6;  // "YYMMDD" at the start of an archive's name

// A drive folder value such as "d:\VORUN_BACKUP\". Anything else (above all the empty text that
// the backup folder holds before the core's creation has run) names no backup folder: listing
// it would fall on the current folder, and deleting would reach the drive's root.
bool isDriveFolder(std::string_view dir) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return dir.size() >= 3 && letter(dir[0]) && dir[1] == ':' && dir[2] == '\\' && dir.back() == '\\';
}

// A name as the folder listing gives it is a file name; one that could reach outside the folder
// when joined to it (a separator, a parent step) is nobody's archive.
bool isPlainName(std::string_view name) {
    return name.find_first_of("\\/") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

} // namespace

std::vector<std::string> ArchiveSweep::listFiles(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    // The folder ends in a separator, so folder + mask is the listing's pattern.
    platform::listFiles(folder, mask, names);
    return names;
}

void ArchiveSweep::sweep(int hours, bool stopOnBadName) {
    const std::string& folder = state_.backupFolder;
    if (!isDriveFolder(folder)) return;

    const std::string cutoff = platform::formatYymmdd(platform::addHours(clock_.now(), -hours));
    const std::vector<std::string> names = listFiles(folder, std::string(names::kArchiveMask));

    // Throws when the name's date does not convert. The date is read from the trimmed name, but
    // what is deleted is exactly the entry listed.
    const auto consider = [&](const std::string& name) {
        if (!isPlainName(name)) return;
        const std::string_view trimmed = platform::trimBlanksAndControls(name);
        if (trimmed.empty()) return;
        const int key = platform::strToInt(platform::firstChars(trimmed, kDateChars));
        if (key < platform::strToInt(cutoff)) platform::deleteFile(folder + name);
    };

    for (const std::string& name : names) {
        if (stopOnBadName) {
            consider(name);  // a name that does not convert ends the pass
        } else {
            try {
                consider(name);
            } catch (const std::exception&) {
                // not an archive of ours: leave it and go on
            }
        }
    }
}

void ArchiveSweep::atStartup() noexcept {
    try {
        sweep(kStartupSweepHours, true);
    } catch (...) {
        // Start-up goes on whatever the sweep met.
    }
}

void ArchiveSweep::atNoon() { sweep(kNoonSweepHours, false); }

#include "schedule/archive_sweep.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/archive_name.h"
#include "core/installation.h"
#include "core/second_destination.h"
#include "core/texts.h"
#include "platform/files.h"
#include "platform/paths.h"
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

// The names among `names` that stay whatever their age: of each database (the name after the
// stamp, letter case aside), the newest kNewestKept of our archives by their stamp.
std::set<std::string> newestOfEachDatabase(const std::vector<std::string>& names, int count) {
    std::map<std::string, std::vector<std::string>> byDatabase;
    for (const std::string& name : names)
        if (names::isOurArchiveName(name)) byDatabase[platform::pathKey(name.substr(11))].push_back(name);
    std::set<std::string> newest;
    for (auto& [database, archives] : byDatabase) {
        // The stamp "yymmddhhmm" sorts as its time.
        std::sort(archives.begin(), archives.end(), [](const std::string& a, const std::string& b) { return a.compare(0, 10, b, 0, 10) > 0; });
        for (std::size_t i = 0; i < archives.size() && i < static_cast<std::size_t>(count); ++i) newest.insert(archives[i]);
    }
    return newest;
}

} // namespace

std::vector<std::string> ArchiveSweep::listFiles(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    // The folder ends in a separator, so folder + mask is the listing's pattern.
    platform::listFiles(folder, mask, names);
    return names;
}

std::string ArchiveSweep::cutoff(int hours) const {
    return platform::formatYymmdd(platform::addHours(clock_.now(), -hours));
}

std::vector<std::string> ArchiveSweep::keptPaths() const noexcept {
    try {
        return keep_ ? keep_() : std::vector<std::string>{};
    } catch (...) {
        return {};
    }
}

namespace {

// Sweeps one folder; each old archive kept is told to `kept` (its path).
void sweepFolder(const std::string& folder, const std::string& cutoff, bool stopOnBadName, bool oursOnly,
                 const std::vector<std::string>& keep, const std::function<void(const std::string&)>& kept) {
    const std::vector<std::string> names = ArchiveSweep::listFiles(folder, std::string(names::kArchiveMask));
    const std::set<std::string> newest = newestOfEachDatabase(names, ArchiveSweep::kNewestKept);
    std::set<std::string> named;
    for (const std::string& path : keep) named.insert(platform::pathKey(path));

    // Throws when the name's date does not convert. The date is read from the trimmed name, but
    // what is deleted is exactly the entry listed.
    const auto consider = [&](const std::string& name) {
        if (!isPlainName(name) || (oursOnly && !names::isOurArchiveName(name))) return;
        const std::string_view trimmed = platform::trimBlanksAndControls(name);
        if (trimmed.empty()) return;
        const int key = platform::strToInt(platform::firstChars(trimmed, kDateChars));
        if (key >= platform::strToInt(cutoff)) return;
        if (newest.count(name) || named.count(platform::pathKey(folder + name))) {
            kept(folder + name);
            return;
        }
        platform::deleteFile(folder + name);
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

} // namespace

void ArchiveSweep::sweepBackupFolder(const std::string& cutoff, bool stopOnBadName) {
    sweepFolder(state_.backupFolder, cutoff, stopOnBadName, false, keptPaths(),
                [this](const std::string& path) { log_.write(std::string(texts::kLogOldArchiveKept) + path); });
}

void ArchiveSweep::sweepSecond(const std::string& cutoff) noexcept {
    try {
        const std::string folder = second_destination::folderFor(state_.secondDestination);
        if (folder.empty()) return;
        auto lines = std::make_shared<std::vector<std::string>>();
        jobs_.errand(
            [folder, cutoff, keep = keptPaths(), lines] {
                try {
                    sweepFolder(folder, cutoff, false, true, keep, [&](const std::string& path) {
                        lines->push_back(std::string(texts::kLogOldArchiveKept) + path);
                    });
                } catch (...) {
                    // A second destination that is not there now is swept the next time.
                }
            },
            [this, lines] {
                for (const std::string& line : *lines) log_.write(line);
            });
    } catch (...) {
        // Swept the next time.
    }
}

void ArchiveSweep::atStartup() noexcept {
    std::string date;
    try {
        date = cutoff(kStartupSweepHours);
        if (isDriveFolder(state_.backupFolder)) sweepBackupFolder(date, true);
    } catch (...) {
        // Start-up goes on whatever the sweep met.
    }
    if (!date.empty()) sweepSecond(date);
}

void ArchiveSweep::atNoon() {
    const bool backupFolder = isDriveFolder(state_.backupFolder);
    if (!backupFolder && second_destination::folderFor(state_.secondDestination).empty()) return;
    const std::string date = cutoff(kNoonSweepHours);
    std::exception_ptr failure;
    try {
        if (backupFolder) sweepBackupFolder(date, false);
    } catch (...) {
        failure = std::current_exception();
    }
    sweepSecond(date);
    if (failure) std::rethrow_exception(failure);
}

/*
 * Builds the restore list by scanning two folders for archives of one database, pairing the last
 * trial result with the archive it tested, and sorting the result. Each call reads the folders
 * afresh and keeps no state between calls. Listing and sorting fail separately, so an exception in
 * either still returns the points gathered so far.
 */
#include "restore/restore_points.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/installation.h"
#include "core/texts.h"
#include "health/rules.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace restore_points {

namespace {

// A ten-digit stamp and a blank make 11 characters: "2612171330 shop.zip" leaves "shop". substr
// throws on a shorter name, so the stamp must be checked before this is called.
bool isBase(std::string_view name, std::string_view base) {
    // "<stamp> " then the base and ".zip", letter case aside (isOurArchiveName has said the rest).
    const std::string_view rest = name.substr(11, name.size() - 11 - names::kArchiveExtension.size());
    return platform::pathKey(rest) == platform::pathKey(base);
}

void listFolder(const std::string& folder, bool second, std::string_view base, const std::optional<health::TrialResult>& trial,
                std::vector<Point>& out) {
    // With no folder, the mask alone would be listed against the current folder.
    if (folder.empty()) return;
    std::vector<std::string> names;
    platform::listFiles(folder, names::kArchiveMask, names);
    for (const std::string& name : names) {
        const auto time = health::archiveStamp(name);
        if (!time || !isBase(name, base)) continue;
        Point p;
        p.path = folder + name;
        if (!platform::isRegularFile(p.path)) continue;
        p.time = *time;
        p.size = platform::currentFileSize(p.path).value_or(0);
        p.inSecondDestination = second;
        p.where = platform::driveOf(folder).value_or(folder);
        // The whole path is compared, so a same-named copy in the other folder does not inherit
        // the result.
        if (trial && platform::pathKey(trial->archive) == platform::pathKey(p.path)) p.trial = trial;
        out.push_back(std::move(p));
    }
}

} // namespace

std::vector<Point> list(const std::string& backupFolder, const std::string& secondFolder, std::string_view base,
                        const std::optional<health::TrialResult>& trial) noexcept {
    std::vector<Point> points;
    try {
        // The backup folder goes first: a failure in the second keeps its points, while a failure
        // here skips the second.
        listFolder(backupFolder, false, base, trial, points);
        listFolder(secondFolder, true, base, trial, points);
    } catch (...) {
        // What was read so far: a folder that fails midway lists less.
    }
    try {
        std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
            const long long ta = platform::wallSeconds(a.time), tb = platform::wallSeconds(b.time);
            if (ta != tb) return ta > tb;
            return !a.inSecondDestination && b.inSecondDestination;
        });
    } catch (...) {
        // Unsorted rather than none.
    }
    return points;
}

std::string rowText(const Point& point) {
    std::string row = platform::formatLogStamp(point.time) + "  " + health::formatSize(point.size) + "  " + point.where;
    if (point.trial) {
        char when[16];
        // "12/17 03:10" takes 11 characters and the terminator, within the 16.
        std::snprintf(when, sizeof when, "%02d/%02d %02d:%02d", point.trial->time.month, point.trial->time.day,
                      point.trial->time.hour, point.trial->time.minute);
        row += "  " + std::string(point.trial->passed ? texts::kTrialPassed : texts::kTrialFailed) + when;
    }
    return row;
}

} // namespace restore_points

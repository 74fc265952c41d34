#pragma once
// The restore points a shop can go back to: the chosen database's archives in the backup folder and
// in the second destination, newest first, each with the time its name gives, its size, where it
// lies, and what the daily trial found when it tried that very archive. Read from the folders
// every time it is asked: long work on a folder that may not answer (the second destination), an
// errand's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/record.h"
#include "platform/clock.h"

namespace restore_points {

struct Point {
    std::string path;               // program path
    platform::LocalTime time{};     // from the name's stamp
    std::uintmax_t size = 0;
    bool inSecondDestination = false;
    std::string where;              // the drive ("C:") of a folder on a drive letter, else the folder
    std::optional<health::TrialResult> trial;  // the day's trial of this very file, when it was tried
};

// backupFolder, secondFolder: program paths ending in a separator; secondFolder empty for none.
// base: the database's archive base (names::kStoreBase or kDeliveryBase). trial: the last trial
// restore the health record keeps. Only our archives of that base that are regular files are
// listed (a folder or a link named like one is not); a folder that is not there lists nothing.
// Newest first; of one time, the backup folder's first. Never throws.
std::vector<Point> list(const std::string& backupFolder, const std::string& secondFolder, std::string_view base,
                        const std::optional<health::TrialResult>& trial) noexcept;

// A point as one row of the list: "24-12-17 13:30  2.1 MB  C:" and, when it was tried, what the
// trial found ("복원검증 정상 12/17 03:10", "복원검증 실패 12/17 03:10").
std::string rowText(const Point& point);

} // namespace restore_points

#pragma once
// Room for a run, judged before it writes anything into the backup folder: a run that cannot fit
// fails at once with the space it needs, instead of filling the disk (and the shop's other work on
// it) halfway through.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace free_space {

// What a run adds to the backup folder at its peak: the finished backup file and, beside it, the
// archive being written (under its temporary name, then renamed: the same bytes); the backup file
// goes only once the archive is in place. (The store database's copy is made before the check, so
// where it shares the drive it is counted already in what is free.)
//  - The backup file holds the database's records without its indexes and free pages: it is not
//    larger than the database. The database's size stands for it.
//  - The archive: twice the last archive of this database, room for the data to have grown since.
//    Without one (a first run), as large as the backup file itself (deflate never gains much on
//    data it cannot shrink).
//  - A database whose size cannot be read (a path the server knows but this user may not look at)
//    leaves the last archive alone to go by; with neither known there is nothing to judge by, and
//    the run goes ahead (0).
std::uintmax_t neededForRun(std::optional<std::uintmax_t> database, std::optional<std::uintmax_t> lastArchive);

// A size as a shop owner reads it: whole megabytes below a gigabyte, gigabytes with one decimal
// (1024-based, as the system's own file windows count). Rounded up when `up`, else down.
std::string sizeText(std::uintmax_t bytes, bool up);

// The run's failure: the drive ("C:") of a folder on a drive letter, else the folder itself, the
// space needed (rounded up) and the space free (rounded down).
std::string shortageMessage(std::string_view backupFolder, std::uintmax_t needed, std::uintmax_t available);

// The size of the newest archive ("<YYMMDDHHMM> <base>.zip", by its stamp) of base in the folder;
// none when there is none.
std::optional<std::uintmax_t> newestArchiveSize(const std::string& folder, std::string_view base);

} // namespace free_space

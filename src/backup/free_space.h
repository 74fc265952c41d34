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

// Besides the run's own check, two pieces of work that write next to what the shop uses: the store
// database's copy, beside the database, and the daily trial's scratch restore, in the system's
// temporary folder (usually on the system's drive, where the shop's database must grow too).
// And the restore of an archive beside the live database, in the database's folder.
enum class Work { Backup, DatabaseCopy, TrialRestore, Restore };

// The failure: the drive ("C:") of a folder on a drive letter, else the folder itself, what was
// not done, the space needed (rounded up) and the space free (rounded down).
std::string shortageMessage(std::string_view folder, std::uintmax_t needed, std::uintmax_t available,
                            Work work = Work::Backup);

// Room that the copy and the trial leave free beyond what they write, for the shop's database and
// the system: a tenth of what they write, at least 64 MB.
std::uintmax_t withReserve(std::uintmax_t bytes);

// What the store database's copy needs on the database's drive: the database's size, and the reserve.
// The copy that a failed run left, being replaced, counts as free.
std::uintmax_t neededForCopy(std::uintmax_t database);

// What the daily trial needs where it unpacks and restores: the backup file (the archive's entry,
// as its header declares it), the database restored from it (a backup file holds no indexes and no
// free pages: twice its size stands for the database and the sort space its indexes are built
// with), and the reserve.
std::uintmax_t neededForTrial(std::uintmax_t backupFile);

// Throws platform::Error with the shortage message when the folder has less than `needed` free
// beyond `reclaimed` (what the work replaces there). A folder whose room cannot be told is left
// to the work itself, which fails with its own words.
void requireRoom(std::string_view folder, std::uintmax_t needed, Work work, std::uintmax_t reclaimed = 0);

// The size of the newest archive ("<YYMMDDHHMM> <base>.zip", by its stamp) of base in the folder;
// none when there is none.
std::optional<std::uintmax_t> newestArchiveSize(const std::string& folder, std::string_view base);

} // namespace free_space

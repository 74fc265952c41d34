#pragma once
// The record that a run's backup file is complete: "<backup file>.complete" beside it, written
// whole (temporary file, flush, rename) once the service has reported the backup finished, and
// removed once the archive is in place. A backup file with its record outlives a failed archive
// step or a kill, and may be the only copy of that backup: the next start archives it instead of
// removing it. A backup file without one was cut short and holds nothing that restores.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace completion {

inline constexpr std::string_view kSuffix = ".complete";

// The record's program path for a backup file's.
std::string recordOf(const std::string& backupFile);

struct Record {
    std::uintmax_t size = 0;  // the backup file's size as the service finished it
    std::string archive;      // the name (no folder) of the archive its run was writing
};

// Writes the record of a finished backup file. Throws platform::Error (nothing left behind).
void write(const std::string& backupFile, const std::string& archiveName);

// The record of a backup file, when there is one that reads.
std::optional<Record> read(const std::string& backupFile) noexcept;

// Whether the backup file is complete by its record: one is there and the size it holds is the
// file's own (a file changed since is not the one the service finished).
bool complete(const std::string& backupFile) noexcept;

} // namespace completion

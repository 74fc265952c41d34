#pragma once
// Reads back the one entry of a backup archive: the archive's records are followed to the entry,
// its data is inflated in pieces into a file, and the result is checked against the CRC-32 and the
// size the archive records for it. Memory stays flat whatever the entry's size.
#include <cstdint>
#include <string>

namespace health {

struct EntryInfo {
    std::string name;  // as stored (UTF-8)
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// archive and target are program paths (Windows form or native). The target is created for its
// owner only and must not exist. Throws platform::Error with a Korean reason that names the archive
// (or the target, when it cannot be written): an archive cut short, damaged records, more or
// fewer than one entry, damaged data, or data whose CRC-32 or size differs from the records. A
// target left by a failure is the caller's to delete.
EntryInfo extractSingleEntry(const std::string& archive, const std::string& target);

} // namespace health

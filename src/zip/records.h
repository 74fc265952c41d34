#pragma once
// The records around the one entry of an archive, parsed from bytes held in memory: the local
// header, the central directory's record, the end record with the ZIP64 end record and its
// locator, and the ZIP64 extra field. The one parser every reading of an archive goes through (the
// writer's read-back, the verifier, the extraction), so they cannot read one archive two ways.
// What does not hold together is a Fault with its reason from messages.h; the caller puts the
// archive's name in front. Internal to the zip library.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zip::detail {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;  // a 32-bit field's "see the ZIP64 record"

constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kEndSignature = 0x06054b50,
                        kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalFixed = 30, kCentralFixed = 46, kEndFixed = 22, kLocatorSize = 20, kZip64EndFixed = 56;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 0x0001, kFlagDescriptor = 0x0008, kFlagStrongEncryption = 0x0040,
                        kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodStored = 0, kMethodDeflated = 8;

// What can follow the data of one entry: its central record (three fields of up to 64 KiB), the
// ZIP64 end records and the end record with a comment of up to 64 KiB. More is not a whole archive
// of one entry, and is not read into memory.
constexpr std::uint64_t kMaxTail =
    kCentralFixed + 3 * 0xFFFFull + 0xFFFF + kZip64EndFixed + kLocatorSize + kEndFixed + 0xFFFF;

// What a reading found wrong: a reason of messages.h, with the figures found.
struct Fault {
    std::string reason;
};
[[noreturn]] void fault(const std::string& reason);
[[noreturn]] void fault(const std::string& reason, const std::string& detail);

// Figures as the reasons give them.
std::string hex32(std::uint32_t v);
std::string bytesText(std::uint64_t n);

// The fields both headers of the entry carry, sizes from the ZIP64 field where the header says so.
struct EntryFields {
    std::uint16_t flags = 0, method = 0, time = 0, date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0;
    std::string name;
};

// The local header, read in two steps: its fixed part (kLocalFixed bytes, fewer where the file
// ends) tells how long the name and the extra field after it are; then those.
struct LocalRecord {
    EntryFields fields;
    std::size_t nameLength = 0, extraLength = 0;
};
LocalRecord parseLocalFixed(const std::string& fixed);
void parseLocalRest(LocalRecord& local, const std::string& nameAndExtra);

// The central directory's one record, which must fill `bytes` exactly.
struct CentralRecord {
    EntryFields fields;
    std::uint64_t localOffset = 0;
};
CentralRecord parseCentralRecord(const std::string& bytes);

// Where the central directory is, from the end records at the end of `tail` (the bytes after the
// entry's data, which start at tailStart in the file; the file ends where tail does).
struct EndRecords {
    std::uint64_t directoryOffset = 0, directorySize = 0;
    std::uint64_t entriesHere = 0, entries = 0;  // on this disk, in all
    std::size_t start = 0;  // where in the tail the end records begin
};
EndRecords parseEndRecords(const std::string& tail, std::uint64_t tailStart);

// Faults at the first field in which the two headers of the entry differ.
void compareHeaders(const EntryFields& local, const EntryFields& central);

} // namespace zip::detail

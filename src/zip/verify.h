#pragma once
// Reads a one-entry archive back from disk and proves its entry whole: the records around the data
// parsed and compared with each other, the data inflated to its end, its CRC-32 and both sizes
// checked against the headers. The archive is read once, front to back, in large pieces; memory
// stays flat whatever its size.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zip/zipwriter.h"

namespace zip {

// What the headers say of the entry, once the data has been found to agree with them.
struct VerifiedEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;        // inflated
    std::uint64_t compressed = 0;  // as stored
    unsigned parts = 1;            // how many parts of the data were inflated side by side
};

// archive is a program path (Windows form or native). entryName is the name the one entry must
// have. Throws zip::Error ("압축 파일 검증에 실패했습니다: " with the archive's name and the
// reason in Korean) when the archive cannot be read or is not exactly that one whole entry.
VerifiedEntry verifyArchive(const std::string& archive, const std::string& entryName);

namespace detail {

// A place where the writer ended a piece of the deflate stream with a sync flush (on a byte
// boundary, a new block next), as offsets from the start of the entry's data.
struct StreamPoint {
    std::uint64_t compressed = 0, size = 0;  // bytes of deflate stream before it, and inflated
};

// What lets the check inflate the data in parts on several threads: places where the stream can
// be entered, and the file the entry was made from, whose 32 KiB before each place prime that
// part's inflate (deflate refers back that far). Neither is trusted: a part counts only once the
// part before it has ended exactly at its place, on a block boundary, with those 32 KiB as its
// last output, so the parts inflate to what one inflate from the front gives; anything else and
// the data is inflated again from the front.
struct PartHints {
    std::vector<StreamPoint> points;  // ascending
    std::string source;               // native path
    unsigned parts = 1;               // at most this many
};

// The same on a native path; messages name displayName (the archive's name while the file checked
// still has its temporary one).
VerifiedEntry verifyFile(const std::string& nativePath, const std::string& displayName, const std::string& entryName,
                         const PartHints& hints = {});

// One reading of an archive, front to back, the check above. The read-back, the verifier and the
// extraction (extract.h) are each one of these, so what one accepts the others do too.
struct Reading {
    std::string lead;                      // what a failure's message begins with
    std::optional<std::string> entryName;  // the name the entry must have; none: any name
    PartHints hints;                       // not used with a sink: a sink takes the data in order
    // Given the entry's data in order, piece by piece, as it is checked (before its CRC-32 and size
    // are known to be right). What it throws is reported as the check's own failures are: a Fault
    // (records.h) after the archive's name, a zip::Error after the lead.
    std::function<void(const unsigned char* data, std::size_t n)> sink;
};
// Throws zip::Error: the lead, then the archive's name (displayName) and the reason.
VerifiedEntry readArchive(const std::string& nativePath, const std::string& displayName, const Reading& reading);

} // namespace detail

} // namespace zip

#pragma once
// Reads a one-entry archive back from disk and proves its entry whole: the records around the data
// parsed and compared with each other, the data inflated to its end, its CRC-32 and both sizes
// checked against the headers. The archive is read once, front to back, in large pieces; memory
// stays flat whatever its size.
#include <cstdint>
#include <string>

#include "zip/zipwriter.h"

namespace zip {

// What the headers say of the entry, once the data has been found to agree with them.
struct VerifiedEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;        // inflated
    std::uint64_t compressed = 0;  // as stored
};

// archive is a program path (Windows form or native). entryName is the name the one entry must
// have. Throws zip::Error ("압축 파일 검증에 실패했습니다: " with the archive's name and the
// reason in Korean) when the archive cannot be read or is not exactly that one whole entry.
VerifiedEntry verifyArchive(const std::string& archive, const std::string& entryName);

namespace detail {
// The same on a native path; messages name displayName (the archive's name while the file checked
// still has its temporary one).
VerifiedEntry verifyFile(const std::string& nativePath, const std::string& displayName, const std::string& entryName);
} // namespace detail

} // namespace zip

#pragma once
// CRC-32 as zip and zlib define it, with the carry-less multiply of x86-64 CPUs where they have it
// (several times zlib's table speed: the archive's CRC and the check of a followed file both read
// every byte). Internal to the zip library.
#include <cstddef>
#include <cstdint>

namespace zip::detail {

// The CRC-32 of the bytes before, `crc` (0 for none), extended over n more bytes; the same values
// as zlib's crc32().
std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t n);

} // namespace zip::detail

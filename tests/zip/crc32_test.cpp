// The zip writer's CRC-32 against the definition, bit by bit: every length around the fold's
// 16- and 64-byte steps, every alignment, and one run split in uneven pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "zip/crc32.h"

namespace {

// Reflected CRC-32, one bit per step. The mask 0u - (c & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t definitionCrc(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A fixed seed gives the same bytes on every run, so a failure can be reproduced.
std::string bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

const unsigned char* u(const std::string& s, std::size_t at = 0) {
    return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

TEST(Crc32, KnownValues) {
    // No bytes leave the CRC unchanged, and the null pointer must not be read.
    EXPECT_EQ(zip::detail::crc32Update(0, nullptr, 0), 0u);
    const std::string check = "123456789";
    EXPECT_EQ(zip::detail::crc32Update(0, u(check), check.size()), 0xCBF43926u);
    const std::string zeros(4096, '\0');
    EXPECT_EQ(zip::detail::crc32Update(0, u(zeros), zeros.size()), definitionCrc(u(zeros), zeros.size()));
}

// Sixteen consecutive start offsets cover each position within a 16-byte block. Offset plus length
// stays at or below 400, inside the 600 bytes.
TEST(Crc32, EveryLengthAndAlignmentMatchesTheDefinition) {
    const std::string data = bytes(600, 1);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n = 0; n + offset <= 400; ++n) {
            ASSERT_EQ(zip::detail::crc32Update(0, u(data, offset), n), definitionCrc(u(data, offset), n))
                << "offset " << offset << ", length " << n;
        }
    }
}

TEST(Crc32, ContinuesARunningCrcOverUnevenPieces) {
    const std::string data = bytes((1u << 20) + 77, 2);
    const std::uint32_t whole = definitionCrc(u(data), data.size());
    EXPECT_EQ(zip::detail::crc32Update(0, u(data), data.size()), whole);
    std::mt19937 gen(3);
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size();) {
        // A piece may be empty, which must leave the CRC as it was; the minimum keeps the last one
        // inside the data.
        const std::size_t n = std::min<std::size_t>(data.size() - at, gen() % 5000);
        // The finished value of one call is the start value of the next, beginning with 0.
        crc = zip::detail::crc32Update(crc, u(data, at), n);
        at += n;
    }
    EXPECT_EQ(crc, whole);
}

} // namespace

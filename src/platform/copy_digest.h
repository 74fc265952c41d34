#pragma once
// What both systems' snapshot copy shares: the digest a second read of the source is compared
// with, and the tests' seam between the copy and that second look.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace platform::detail {

// A fast 64-bit digest of a byte stream, word at a time. Not for security, only to see whether the
// bytes changed between two reads.
class Digest {
public:
    void add(const unsigned char* p, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            mix(w);
        }
        std::uint64_t tail = 0;
        if (i < n) {
            std::memcpy(&tail, p + i, n - i);
            mix(tail ^ (static_cast<std::uint64_t>(n - i) << 56));
        }
        length_ += n;
    }
    std::uint64_t value() const { return h_ ^ length_; }

private:
    void mix(std::uint64_t w) {
        h_ ^= w * 0x9E3779B97F4A7C15ull;
        h_ = (h_ << 27 | h_ >> 37) * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull;
    }
    std::uint64_t h_ = 0x27D4EB2F165667C5ull;
    std::uint64_t length_ = 0;
};

constexpr std::size_t kCopyChunk = 1 << 20;

// Runs the hook set by setSnapshotCopiedHook, if any.
void snapshotCopied();
// Runs the hook set by setDurableCopyWrittenHook, if any.
void durableCopyWritten(const std::string& nativeTemp);

} // namespace platform::detail

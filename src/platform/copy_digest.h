#pragma once
// What both systems' snapshot copy shares: the digest a second read of the source is compared
// with, the reading of a file in two parts side by side (for the copy and for the second look),
// and the tests' seam between the copy and that second look.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform::detail {

// A fast 64-bit digest of a byte stream. Not for security, only to see whether the bytes changed
// between two reads. Eight independent lanes take a 64-byte stripe at a time, so the multiplies
// overlap instead of waiting on each other; the value depends on every byte, its place and the
// length, never on how the stream was cut into add() calls.
class Digest {
public:
    void add(const unsigned char* p, std::size_t n) {
        length_ += n;
        if (held_ > 0) {
            const std::size_t take = n < kStripe - held_ ? n : kStripe - held_;
            std::memcpy(stripe_ + held_, p, take);
            held_ += take;
            p += take;
            n -= take;
            if (held_ < kStripe) return;
            mixStripe(stripe_);
            held_ = 0;
        }
        for (; n >= kStripe; p += kStripe, n -= kStripe) mixStripe(p);
        std::memcpy(stripe_, p, n);
        held_ = n;
    }

    std::uint64_t value() const {
        std::uint64_t lanes[kLanes];
        std::memcpy(lanes, lanes_, sizeof lanes);
        if (held_ > 0) {
            unsigned char last[kStripe] = {};
            std::memcpy(last, stripe_, held_);
            for (std::size_t l = 0; l < kLanes; ++l) lanes[l] = mix(lanes[l], word(last + 8 * l));
        }
        std::uint64_t h = length_;
        for (std::uint64_t lane : lanes) h = mix(h, lane);
        return h;
    }

private:
    static constexpr std::size_t kLanes = 8;
    static constexpr std::size_t kStripe = 8 * kLanes;

    static std::uint64_t word(const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
        h ^= w * 0x9E3779B97F4A7C15ull;
        return (h << 27 | h >> 37) * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull;
    }
    void mixStripe(const unsigned char* p) {
        for (std::size_t l = 0; l < kLanes; ++l) lanes_[l] = mix(lanes_[l], word(p + 8 * l));
    }

    std::uint64_t lanes_[kLanes] = {0x27D4EB2F165667C5ull, 0x85EBCA77C2B2AE63ull, 0x9E3779B185EBCA87ull,
                                    0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
                                    0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull};
    unsigned char stripe_[kStripe] = {};
    std::size_t held_ = 0;
    std::uint64_t length_ = 0;
};

constexpr std::size_t kCopyChunk = 1 << 20;

// One try of the snapshot copy (each system's own): true when src was copied whole and did not
// change meanwhile; false, with nothing left under dst, when it changed. Throws platform::Error.
bool copySnapshotOnce(const std::string& nativeFrom, const std::string& nativeTo);

// The bytes of a file as two digests: those before `split` and those from it on, each taken front
// to back.
struct TwoPartDigest {
    explicit TwoPartDigest(std::uint64_t splitAt) : split(splitAt) {}
    bool operator==(const TwoPartDigest& o) const {
        return split == o.split && before.value() == o.before.value() && after.value() == o.after.value();
    }

    std::uint64_t split;
    Digest before, after;
};

// Where a file of `size` bytes is cut in two for the copy and the second look: in the middle, on a
// whole read.
inline std::uint64_t digestSplit(std::uint64_t size) { return size / 2 / kCopyChunk * kCopyChunk; }

// A file read in two parts side by side: its bytes before `split` on this thread, and those from
// it to its end on another, each part's digest taken and each piece handed on as it is read.
// readPart(part, offset, buffer, size) reads part 0 or 1 at offset (pread-like: the bytes read, 0
// at the end, negative on failure); piece(part, offset, data, size) takes what was read (false
// stops that part). False when a read failed or a piece was refused. A small file (no split) is
// read on this thread alone. Used twice by the snapshot copy: to copy (the pieces written at their
// offsets) and to look at the source again.
template <class ReadPart, class Piece>
bool readInTwoParts(std::uint64_t split, TwoPartDigest& out, ReadPart readPart, Piece piece) {
    auto readRange = [&readPart, &piece](int part, std::uint64_t from, std::uint64_t to, Digest& digest) {
        const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyChunk]);
        for (std::uint64_t at = from; at < to;) {
            const std::size_t want = static_cast<std::size_t>(to - at < kCopyChunk ? to - at : kCopyChunk);
            const long long n = readPart(part, at, buffer.get(), want);
            if (n < 0) return false;
            if (n == 0) return true;
            digest.add(buffer.get(), static_cast<std::size_t>(n));
            if (!piece(part, at, buffer.get(), static_cast<std::size_t>(n))) return false;
            at += static_cast<std::uint64_t>(n);
        }
        return true;
    };
    constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
    if (split == 0) return readRange(1, 0, kToTheEnd, out.after);
    bool secondRead = false;
    std::exception_ptr failure;
    std::thread second([&] {
        try {
            secondRead = readRange(1, split, kToTheEnd, out.after);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    bool firstRead = false;
    try {
        firstRead = readRange(0, 0, split, out.before);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
    return firstRead && secondRead;
}

template <class ReadPart>
bool readInTwoParts(std::uint64_t split, TwoPartDigest& out, ReadPart readPart) {
    return readInTwoParts(split, out, readPart, [](int, std::uint64_t, const unsigned char*, std::size_t) { return true; });
}

// Runs the hook set by setSnapshotCopiedHook, if any.
void snapshotCopied();
// Runs the hook set by setDurableCopyWrittenHook, if any.
void durableCopyWritten(const std::string& nativeTemp);

} // namespace platform::detail

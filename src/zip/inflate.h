#pragma once
// The entry's data as a reading of the archive goes through it: inflated (or, stored, taken as it
// is) from the front in large pieces, each piece handed to a sink when one is given; or, for the
// writer's read-back, inflated in parts on several threads (see PartHints). A fault is one of the
// check's (records.h). Internal to the zip library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "zip/records.h"
#include "zip/verify.h"
#include "zip/zipio.h"

namespace zip::detail {

// The archive, read from a place on, front to back.
class Reader {
public:
    explicit Reader(const InputFile& in, std::uint64_t position = 0) : in_(in), position_(position) {}
    // n bytes, fewer only where the file ends.
    std::string take(std::size_t n);
    std::size_t read(unsigned char* buffer, std::size_t n) {
        const std::size_t got = in_.readAt(position_, buffer, n);
        position_ += got;
        return got;
    }
    void skip(std::uint64_t n) { position_ += n; }
    std::uint64_t position() const { return position_; }

private:
    const InputFile& in_;
    std::uint64_t position_ = 0;
};

// What the data came to.
struct Data {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Given the entry's data in order, piece by piece, as it is read: before its CRC-32 and size are
// known to be right. Empty: the data is only checked.
using Sink = std::function<void(const unsigned char* data, std::size_t n)>;

// Inflates exactly `compressed` bytes of deflate stream, which must end exactly there, and stops as
// soon as more than `expected` bytes come out.
Data inflateEntry(Reader& r, std::uint64_t compressed, std::uint64_t expected, const Sink& sink = {});

// The data of a stored entry, `compressed` bytes of it.
Data storedEntry(Reader& r, std::uint64_t compressed, const Sink& sink = {});

// Inflates the data of a deflated entry (at dataStart, of the sizes the local header gives) in
// parts when the hints allow it and the parts prove to join up into what one inflate from the
// front gives; false when not (nothing is concluded: the caller inflates from the front). parts:
// how many there were.
bool inflateInParts(const InputFile& in, std::uint64_t dataStart, const EntryFields& local, const PartHints& hints,
                    Data& data, unsigned& parts);

} // namespace zip::detail

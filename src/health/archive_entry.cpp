/*
 * Extracts the only entry of a ZIP archive into a new file and proves it against the archive's own
 * records. Control runs backwards through the archive first: end record, ZIP64 records if needed,
 * directory, local header, data. Only then is the target created and the data copied or inflated
 * to it in chunks, with the CRC-32 and length counted on the way. Offsets and lengths read from
 * the archive are checked before use, and later steps lean on those checks. Failures leave as
 * exceptions.
 */
#include "health/archive_entry.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "core/texts.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace health {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndLocator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56, kDirectoryHeaderSize = 46,
                      kLocalHeaderSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kChunk = 256 * 1024;
constexpr unsigned kStored = 0, kDeflated = 8;

// Going through u8string makes the path constructor read the bytes as UTF-8; from a plain string
// Windows would use the system code page.
std::filesystem::path fsPath(const std::string& programPath) {
    const std::string native = platform::nativePath(programPath);
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: a high byte of 0x80 or more shifted by 24 as an int would
// run into the sign bit.
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

// The archive, read at offsets; every failure is one of the archive's.
class Archive {
public:
    // name_ is declared before in_ and so is initialized first; in_ opens the file by it.
    explicit Archive(std::string name) : name_(std::move(name)), in_(fsPath(name_), std::ios::binary) {
        std::error_code ec;
        size_ = std::filesystem::file_size(fsPath(name_), ec);
        if (!in_ || ec) fail(texts::kArchiveUnreadable);
    }

    std::uint64_t size() const { return size_; }

    std::vector<unsigned char> read(std::uint64_t offset, std::size_t n) {
        // The offset is tested first so that size_ - offset cannot wrap. Adding offset and n
        // instead could overflow with a 64-bit offset taken from a damaged record.
        if (offset > size_ || n > size_ - offset) fail(texts::kArchiveBadRecords);
        std::vector<unsigned char> bytes(n);
        readInto(offset, bytes.data(), n);
        return bytes;
    }

    // Has no range check of its own, unlike read: the caller must keep offset and n within the
    // file. A short read is still caught by the count.
    void readInto(std::uint64_t offset, unsigned char* out, std::size_t n) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in_.gcount()) != n) fail(texts::kArchiveUnreadable);
    }

    [[noreturn]] void fail(std::string_view why, const std::string& detail = {}) const {
        throw platform::Error(std::string(why) + name_ + (detail.empty() ? "" : " (" + detail + ")"));
    }

private:
    std::string name_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

struct Entry {
    EntryInfo info;
    unsigned method = 0;
    std::uint64_t compressed = 0;
    std::uint64_t dataOffset = 0;
};

// From the end record to the one entry's data.
Entry locateEntry(Archive& a) {
    // The end record is 22 bytes and its comment at most 65,535, so the last 65,557 bytes are
    // enough to find it. A smaller file is read whole.
    const std::uint64_t tailSize = std::min<std::uint64_t>(a.size(), kEndSize + kMaxComment);
    if (tailSize < kEndSize) a.fail(texts::kArchiveCut);
    const std::uint64_t tailAt = a.size() - tailSize;
    const std::vector<unsigned char> tail = a.read(tailAt, static_cast<std::size_t>(tailSize));

    // The last end record whose comment reaches exactly to the end of the file.
    std::size_t at = tail.size() - kEndSize + 1;
    bool found = false;
    // at starts one past the last place a record fits, and the test lowers it before the body
    // runs. A 22-byte tail gives 1, so only position 0 is tried. After a match, at still holds the
    // match's position.
    while (at-- > 0) {
        // The signature alone could also occur inside a comment, so the comment length at offset
        // 20 must account for every byte up to the end.
        if (u32(&tail[at]) == kEndOfDirectory && at + kEndSize + u16(&tail[at + 20]) == tail.size()) {
            found = true;
            break;
        }
    }
    // What a copy or a write that stopped early leaves: no end record.
    if (!found) a.fail(texts::kArchiveCut);
    const std::uint64_t endAt = tailAt + at;
    const unsigned char* end = &tail[at];
    std::uint64_t entries = u16(end + 10);
    std::uint64_t directorySize = u32(end + 12);
    std::uint64_t directoryAt = u32(end + 16);
    std::uint64_t directoryEnd = endAt;

    // A field at its highest value means the real number did not fit and stands in the ZIP64 end
    // record. The locator directly before the ordinary end record tells where that record is.
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) {
        if (endAt < kLocatorSize) a.fail(texts::kArchiveBadRecords);
        const auto locator = a.read(endAt - kLocatorSize, kLocatorSize);
        if (u32(locator.data()) != kZip64EndLocator) a.fail(texts::kArchiveBadRecords);
        const std::uint64_t zip64At = u64(&locator[8]);
        const auto zip64 = a.read(zip64At, kZip64EndSize);
        if (u32(zip64.data()) != kZip64End) a.fail(texts::kArchiveBadRecords);
        entries = u64(&zip64[32]);
        directorySize = u64(&zip64[40]);
        directoryAt = u64(&zip64[48]);
        // The directory must now end where the ZIP64 end record starts, not at the ordinary end
        // record.
        directoryEnd = zip64At;
    }
    if (entries != 1) a.fail(texts::kArchiveNotOneEntry);
    // One entry's record holds its fixed part and three fields of up to 64 KiB: a larger directory
    // is damage, and is not read into memory.
    if (directoryAt > directoryEnd || directorySize != directoryEnd - directoryAt || directorySize < kDirectoryHeaderSize ||
        directorySize > kDirectoryHeaderSize + 3 * 0xFFFF)
        a.fail(texts::kArchiveBadRecords);

    // The checks above hold the size between 46 and 196,651 bytes, so the cast loses nothing and
    // each fixed field up to offset 45 is inside dir.
    const auto dir = a.read(directoryAt, static_cast<std::size_t>(directorySize));
    if (u32(dir.data()) != kDirectoryHeader) a.fail(texts::kArchiveBadRecords);
    const unsigned flags = u16(&dir[8]);
    Entry e;
    e.method = u16(&dir[10]);
    e.info.crc = u32(&dir[16]);
    e.compressed = u32(&dir[20]);
    e.info.size = u32(&dir[24]);
    const std::size_t nameLength = u16(&dir[28]), extraLength = u16(&dir[30]), commentLength = u16(&dir[32]);
    std::uint64_t localAt = u32(&dir[42]);
    // The three lengths must fill the directory exactly: a 10-byte name and 20 bytes of extra data
    // need 76 bytes. This also keeps the name and extra ranges used below inside dir.
    if (kDirectoryHeaderSize + nameLength + extraLength + commentLength != dir.size())
        a.fail(texts::kArchiveBadRecords);
    e.info.name.assign(reinterpret_cast<const char*>(&dir[kDirectoryHeaderSize]), nameLength);

    // The ZIP64 extra field holds, in this order, the values the header could not.
    const bool bigSize = e.info.size == 0xFFFFFFFF, bigCompressed = e.compressed == 0xFFFFFFFF,
               bigOffset = localAt == 0xFFFFFFFF;
    if (bigSize || bigCompressed || bigOffset) {
        std::size_t p = kDirectoryHeaderSize + nameLength;
        const std::size_t extraEnd = p + extraLength;
        bool seen = false;
        // Each block is a 2-byte id, a 2-byte length and that many bytes, so a 9-byte block moves
        // p by 13. A block that runs past the end stops the walk, and with no ZIP64 block seen the
        // archive is refused.
        while (p + 4 <= extraEnd) {
            const std::uint16_t id = u16(&dir[p]);
            const std::size_t length = u16(&dir[p + 2]);
            if (p + 4 + length > extraEnd) break;
            if (id == kZip64Extra) {
                std::size_t q = p + 4;
                const std::size_t fieldsEnd = q + length;
                // Reads the next 8 bytes and moves on, so the order of the calls below matters.
                // Values that fit the header take no room: if only the offset was too big, it
                // comes first in the field.
                const auto take = [&](std::uint64_t& v) {
                    if (q + 8 > fieldsEnd) a.fail(texts::kArchiveBadRecords);
                    v = u64(&dir[q]);
                    q += 8;
                };
                if (bigSize) take(e.info.size);
                if (bigCompressed) take(e.compressed);
                if (bigOffset) take(localAt);
                seen = true;
                break;
            }
            p += 4 + length;
        }
        if (!seen) a.fail(texts::kArchiveBadRecords);
    }
    if (flags & 0x1) a.fail(texts::kArchiveUnsupported, "encrypted");
    if (e.method != kStored && e.method != kDeflated) a.fail(texts::kArchiveUnsupported, "method " + std::to_string(e.method));

    // The local header must fit whole before the directory; comparing first keeps the subtraction
    // from wrapping.
    if (localAt > directoryAt || directoryAt - localAt < kLocalHeaderSize) a.fail(texts::kArchiveBadRecords);
    const auto local = a.read(localAt, kLocalHeaderSize);
    if (u32(local.data()) != kLocalHeader) a.fail(texts::kArchiveBadRecords);
    // The name and extra lengths are taken from the local header, since its extra field may differ
    // in length from the directory's. With the header at 0, an 8-byte name and no extra data, the
    // data starts at 38.
    e.dataOffset = localAt + kLocalHeaderSize + u16(&local[26]) + u16(&local[28]);
    // The data must end by the start of the directory. Extraction relies on this when it calls
    // readInto without a range check.
    if (e.dataOffset > directoryAt || e.compressed > directoryAt - e.dataOffset) a.fail(texts::kArchiveBadRecords);
    return e;
}

// Ties zlib's state to a scope, so it is released when extraction throws as well. Copying is
// barred because two copies would both end the same state.
class Inflater {
public:
    Inflater() {
        // Negative window bits select raw deflate: ZIP entries carry no zlib header or checksum,
        // which is why the CRC is computed separately.
        if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) throw platform::Error("zlib: inflateInit2");
    }
    ~Inflater() { inflateEnd(&zs_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& stream() { return zs_; }

private:
    z_stream zs_{};
};

// The target as the caller may keep it: its owner's alone, and never a file that was there.
class Target {
public:
    explicit Target(std::string name) : name_(std::move(name)) {
        // Must come before the open: an ofstream that created the file itself would give it the
        // default access.
        platform::createPrivateFile(name_);
        out_.open(fsPath(name_), std::ios::binary | std::ios::trunc);
        if (!out_) fail();
    }
    void write(const unsigned char* data, std::size_t n) {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        if (!out_) fail();
    }
    // Buffered bytes may reach the disk only here, and the stream's destructor would swallow a
    // failure.
    void close() {
        out_.close();
        if (!out_) fail();
    }

private:
    [[noreturn]] void fail() const { throw platform::Error(std::string(texts::kScratchWriteFailed) + name_); }
    std::string name_;
    std::ofstream out_;
};

} // namespace

EntryInfo extractSingleEntry(const std::string& archiveName, const std::string& targetName) {
    Archive archive(archiveName);
    // Comes before the target is made, so an archive with bad records leaves no file behind.
    const Entry entry = locateEntry(archive);
    Target target(targetName);

    const auto in = std::make_unique<unsigned char[]>(kChunk);
    const auto out = std::make_unique<unsigned char[]>(kChunk);
    std::uint64_t offset = entry.dataOffset;
    std::uint64_t remaining = entry.compressed;
    std::uint64_t produced = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    // Loads the next chunk and moves the position: 600,000 bytes arrive as 262,144, 262,144 and
    // 75,712.
    const auto nextInput = [&] {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
        archive.readInto(offset, in.get(), n);
        offset += n;
        remaining -= n;
        return n;
    };
    // Every output byte passes through here, so the CRC and the count cover exactly what was
    // written.
    const auto emit = [&](const unsigned char* data, std::size_t n) {
        target.write(data, n);
        crc = crc32(crc, data, static_cast<uInt>(n));
        produced += n;
    };

    if (entry.method == kStored) {
        while (remaining > 0) emit(in.get(), nextInput());
    } else {
        Inflater inflater;
        z_stream& zs = inflater.stream();
        int ret = Z_OK;
        while (ret != Z_STREAM_END) {
            // Refilled only when zlib has used everything, since next_in points into this same
            // buffer.
            if (zs.avail_in == 0) {
                // The deflate stream goes on past the entry's recorded end.
                if (remaining == 0) archive.fail(texts::kArchiveBadData, "unexpected end of data");
                const std::size_t n = nextInput();
                zs.next_in = in.get();
                zs.avail_in = static_cast<uInt>(n);
            }
            zs.next_out = out.get();
            zs.avail_out = static_cast<uInt>(kChunk);
            ret = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR is not in the list: it only means no progress was possible, and the next
            // pass supplies fresh output space and, if needed, input.
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
                archive.fail(texts::kArchiveBadData, zs.msg ? zs.msg : "inflate " + std::to_string(ret));
            emit(out.get(), kChunk - zs.avail_out);
        }
        // The stream ended before the entry's recorded end.
        if (zs.avail_in != 0 || remaining != 0) archive.fail(texts::kArchiveBadData, "data after the end of the stream");
    }
    target.close();

    if (produced != entry.info.size) archive.fail(texts::kArchiveSizeMismatch);
    // uLong may be wider than 32 bits, so it is narrowed before the comparison.
    if (static_cast<std::uint32_t>(crc) != entry.info.crc) archive.fail(texts::kArchiveCrcMismatch);
    return entry.info;
}

} // namespace health

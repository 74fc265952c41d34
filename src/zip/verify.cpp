// The read-back of a finished archive. Every byte read once (the data twice only when parts do not
// join up): the entry's local header, its data (inflated as it is read, in parts side by side when
// the writer's hints allow), then everything after it (the central directory and the end records,
// small), which is parsed last and compared with the local header. The layout accepted is the one
// entry a zip writer of ours makes: local header at the start, the data, the central directory
// right after it; anything else is reported, never guessed around.
#include "zip/verify.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "zip/crc32.h"
#include "zip/deflate.h"
#include "zip/messages.h"
#include "zip/zipio.h"

namespace zip {
namespace {

using detail::kMax32;
using detail::quoted;

constexpr std::size_t kPiece = 1u << 20;  // read, and inflated into, at once

constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50, kZip64EndSignature = 0x06064b50,
                        kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalFixed = 30, kCentralFixed = 46, kEndFixed = 22, kLocatorSize = 20, kZip64EndFixed = 56;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 0x0001, kFlagDescriptor = 0x0008, kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kMethodStored = 0, kMethodDeflated = 8;

// What can follow the data of one entry: its central record (three fields of up to 64 KiB), the
// ZIP64 end records and the end record with a comment of up to 64 KiB. More is not a whole archive
// of one entry, and is not read into memory.
constexpr std::uint64_t kMaxTail = kCentralFixed + 3 * 0xFFFFull + 0xFFFF + kZip64EndFixed + kLocatorSize + kEndFixed + 0xFFFF;

// What the check found wrong; the archive's name is put in front where it is caught.
struct Fault {
    std::string reason;
};
[[noreturn]] void fault(const std::string& reason) { throw Fault{reason}; }
[[noreturn]] void fault(const std::string& reason, const std::string& detail) { throw Fault{reason + " (" + detail + ")"}; }

std::string hex32(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(v));
    return b;
}
std::string bytesText(std::uint64_t n) { return std::to_string(n) + "바이트"; }

// Little-endian fields of bytes held in memory; a field past their end is the given fault.
class Fields {
public:
    Fields(const std::string& bytes, const std::string& whenShort) : b_(bytes), whenShort_(whenShort) {}
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }
    std::uint64_t u64(std::size_t at) const { return le(at, 8); }
    std::string sub(std::size_t at, std::size_t n) const {
        need(at, n);
        return b_.substr(at, n);
    }
    std::size_t size() const { return b_.size(); }

private:
    void need(std::size_t at, std::size_t n) const {
        if (at > b_.size() || n > b_.size() - at) fault(whenShort_);
    }
    std::uint64_t le(std::size_t at, std::size_t n) const {
        need(at, n);
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b_[at + i]);
        return v;
    }
    const std::string& b_;
    const std::string& whenShort_;
};

// The fields both headers of the entry carry.
struct Header {
    std::uint16_t flags = 0, method = 0, time = 0, date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0;
    std::string name;
};

// Reads the ZIP64 extra field's values into the fields given whose 32-bit value is 0xFFFFFFFF, in
// the order given (the format's fixed order).
void takeZip64(const std::string& extra, std::initializer_list<std::uint64_t*> fields, const std::string& whenBad) {
    bool wanted = false;
    for (const std::uint64_t* f : fields) wanted = wanted || *f == kMax32;
    if (!wanted) return;
    const Fields x(extra, whenBad);
    for (std::size_t at = 0; at + 4 <= x.size();) {
        const std::uint16_t id = x.u16(at), length = x.u16(at + 2);
        if (id == kZip64ExtraId) {
            std::size_t v = at + 4;
            for (std::uint64_t* f : fields) {
                if (*f != kMax32) continue;
                if (v + 8 > at + 4 + length) fault(whenBad);
                *f = x.u64(v);
                v += 8;
            }
            return;
        }
        at += 4u + length;
    }
    fault(whenBad);  // a field says "see ZIP64" and there is none
}

// The archive, read from a place on, front to back.
class Reader {
public:
    explicit Reader(const detail::InputFile& in, std::uint64_t position = 0) : in_(in), position_(position) {}
    // n bytes, fewer only where the file ends.
    std::string take(std::size_t n) {
        std::string s(n, '\0');
        s.resize(read(reinterpret_cast<unsigned char*>(s.data()), n));
        return s;
    }
    std::size_t read(unsigned char* buffer, std::size_t n) {
        const std::size_t got = in_.readAt(position_, buffer, n);
        position_ += got;
        return got;
    }
    void skip(std::uint64_t n) { position_ += n; }
    std::uint64_t position() const { return position_; }

private:
    const detail::InputFile& in_;
    std::uint64_t position_ = 0;
};

struct Data {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

class Inflater {
public:
    Inflater() {
        const int rc = inflateInit2(&s, -15);  // raw deflate, as zip stores it
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK) fault(messages::kCheckBadData, std::string("zlib: ") + zError(rc));
    }
    ~Inflater() { inflateEnd(&s); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream s{};
};

// Inflates exactly `compressed` bytes of deflate stream, which must end exactly there, and stops as
// soon as more than `expected` bytes come out.
Data inflateEntry(Reader& r, std::uint64_t compressed, std::uint64_t expected) {
    Inflater z;
    std::unique_ptr<unsigned char[]> input(new unsigned char[kPiece]), output(new unsigned char[kPiece]);
    Data d;
    std::uint64_t left = compressed;
    bool ended = false;
    while (!ended) {
        if (z.s.avail_in == 0) {
            if (left == 0) break;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, left));
            if (r.read(input.get(), want) != want) fault(messages::kCheckCut);
            left -= want;
            z.s.next_in = input.get();
            z.s.avail_in = static_cast<uInt>(want);
        }
        z.s.next_out = output.get();
        z.s.avail_out = static_cast<uInt>(kPiece);
        const int rc = inflate(&z.s, Z_NO_FLUSH);
        const std::size_t out = kPiece - z.s.avail_out;
        d.crc = detail::crc32Update(d.crc, output.get(), out);
        d.size += out;
        if (rc == Z_STREAM_END) {
            ended = true;
        } else if (rc == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {  // Z_BUF_ERROR: it wants more input
            fault(messages::kCheckBadData, z.s.msg ? z.s.msg : zError(rc));
        }
        if (d.size > expected)
            fault(messages::kCheckSize, "기록 " + bytesText(expected) + "보다 많습니다");
    }
    if (!ended)
        fault(messages::kCheckDataLength, "기록된 " + bytesText(compressed) + " 안에서 데이터가 끝나지 않습니다");
    if (z.s.avail_in != 0 || left != 0)
        fault(messages::kCheckDataLength,
              "데이터가 " + bytesText(compressed - left - z.s.avail_in) + "에서 끝났습니다, 기록 " + bytesText(compressed));
    return d;
}

// ---------------------------------------------------------------------------------------------
// The data in parts side by side (see PartHints): a sequential inflate's result, faster, or nothing.

constexpr std::uint64_t kMinPart = 4u << 20;  // a smaller part is not worth a thread

struct PartResult {
    // It ended as a part must: the last at the end of the stream, exactly at its last byte; any
    // other with every byte used, on a block boundary, byte-aligned, before the final block.
    bool whole = false;
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint32_t, std::size_t>> crcs;  // of each piece of output, with its length
    std::string tail;                                         // its last 32 KiB of output
};

PartResult inflatePart(const detail::InputFile& in, std::uint64_t from, std::uint64_t length,
                       const std::string& dictionary, bool last, std::uint64_t limit) noexcept {
    PartResult p;
    try {
        Inflater z;
        if (!dictionary.empty() && inflateSetDictionary(&z.s, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                        static_cast<uInt>(dictionary.size())) != Z_OK)
            return p;
        std::unique_ptr<unsigned char[]> input(new unsigned char[kPiece]), output(new unsigned char[kPiece]);
        Reader r(in, from);
        std::uint64_t left = length;
        bool ended = false;
        while (!ended) {
            if (z.s.avail_in == 0) {
                if (left == 0) break;
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, left));
                if (r.read(input.get(), want) != want) return p;
                left -= want;
                z.s.next_in = input.get();
                z.s.avail_in = static_cast<uInt>(want);
            }
            z.s.next_out = output.get();
            z.s.avail_out = static_cast<uInt>(kPiece);
            const int rc = inflate(&z.s, Z_NO_FLUSH);
            const std::size_t out = kPiece - z.s.avail_out;
            if (out > 0) {
                p.crcs.emplace_back(detail::crc32Update(0, output.get(), out), out);
                const auto* bytes = reinterpret_cast<const char*>(output.get());
                if (out >= detail::kWindow) {
                    p.tail.assign(bytes + out - detail::kWindow, detail::kWindow);
                } else {
                    p.tail.append(bytes, out);
                    if (p.tail.size() > detail::kWindow) p.tail.erase(0, p.tail.size() - detail::kWindow);
                }
            }
            p.size += out;
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return p;
            if (p.size > limit) return p;
        }
        // data_type 128: at a block boundary, no bits left over, not in the final block.
        p.whole = left == 0 && z.s.avail_in == 0 && (last ? ended : !ended && z.s.data_type == 128);
    } catch (...) {  // out of memory: the sequential inflate says so
        p.whole = false;
    }
    return p;
}

// Inflates the data in parts when the hints allow it and the parts prove to join up into what one
// inflate from the front gives; false when not (nothing is concluded: the caller inflates from the
// front). Each part is read and inflated by its own thread; the first on this one.
bool inflateInParts(const detail::InputFile& in, std::uint64_t dataStart, const Header& local,
                    const detail::PartHints& hints, Data& data, unsigned& parts) {
    if (hints.parts < 2 || hints.points.empty() || hints.source.empty() || local.method != kMethodDeflated) return false;

    // Where to cut: the places nearest to equal shares of the data.
    std::vector<detail::StreamPoint> cuts;
    for (unsigned k = 1; k < hints.parts; ++k) {
        const std::uint64_t target = local.size / hints.parts * k;
        auto distance = [&](const detail::StreamPoint& p) { return p.size > target ? p.size - target : target - p.size; };
        const detail::StreamPoint* best = &hints.points.front();
        for (const detail::StreamPoint& p : hints.points)
            if (distance(p) < distance(*best)) best = &p;
        const detail::StreamPoint before = cuts.empty() ? detail::StreamPoint{} : cuts.back();
        if (best->size >= before.size + kMinPart && best->size <= local.size - std::min(local.size, kMinPart) &&
            best->compressed > before.compressed && best->compressed < local.compressed)
            cuts.push_back(*best);
    }
    if (cuts.empty()) return false;

    // Each part after the first is primed with the 32 KiB of the source before its place.
    std::vector<std::string> dictionaries;
    try {
        const detail::InputFile source(hints.source, hints.source);
        for (const detail::StreamPoint& c : cuts) {
            std::string d(detail::kWindow, '\0');
            if (source.readAt(c.size - detail::kWindow, reinterpret_cast<unsigned char*>(d.data()), d.size()) != d.size())
                return false;
            dictionaries.push_back(std::move(d));
        }
    } catch (const std::exception&) {
        return false;
    }

    std::vector<PartResult> results(cuts.size() + 1);
    auto inflateNth = [&](std::size_t i) {
        const std::uint64_t from = i == 0 ? 0 : cuts[i - 1].compressed;
        const std::uint64_t to = i == cuts.size() ? local.compressed : cuts[i].compressed;
        results[i] = inflatePart(in, dataStart + from, to - from, i == 0 ? std::string() : dictionaries[i - 1],
                                 i == cuts.size(), local.size);
    };
    std::vector<std::thread> threads;
    bool started = true;
    try {
        for (std::size_t i = 1; i <= cuts.size(); ++i) threads.emplace_back(inflateNth, i);
    } catch (const std::exception&) {  // no thread to be had
        started = false;
    }
    if (started) inflateNth(0);
    for (std::thread& t : threads) t.join();
    if (!started) return false;

    // They join up: each part before a place ends there, its last output what primed the next.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].whole) return false;
        if (i < cuts.size()) {
            const std::uint64_t from = i == 0 ? 0 : cuts[i - 1].size;
            if (results[i].size != cuts[i].size - from || results[i].tail != dictionaries[i]) return false;
        }
    }
    Data d;
    for (const PartResult& r : results) {
        for (const auto& [crc, length] : r.crcs)
            d.crc = static_cast<std::uint32_t>(crc32_combine(d.crc, crc, static_cast<z_off_t>(length)));
        d.size += r.size;
    }
    data = d;
    parts = static_cast<unsigned>(results.size());
    return true;
}

Data storedEntry(Reader& r, std::uint64_t compressed) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
    Data d;
    while (d.size < compressed) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, compressed - d.size));
        if (r.read(buffer.get(), want) != want) fault(messages::kCheckCut);
        d.crc = detail::crc32Update(d.crc, buffer.get(), want);
        d.size += want;
    }
    return d;
}

// Where the central directory is, from the end records at the end of `tail` (the bytes after the
// entry's data, which start at tailStart in the file).
struct Directory {
    std::uint64_t offset = 0, size = 0;
    std::size_t end = 0;  // where in the tail the end records begin
};

Directory readEndRecords(const std::string& tail, std::uint64_t tailStart) {
    const std::string& bad = messages::kCheckDirectory;
    const Fields t(tail, bad);

    // The end record: the last signature whose comment reaches exactly to the end of the file.
    std::size_t end = 0;
    bool found = false;
    if (tail.size() >= kEndFixed) {
        for (std::size_t at = tail.size() - kEndFixed;; --at) {
            if (t.u32(at) == kEndSignature && at + kEndFixed + t.u16(at + 20) == tail.size()) {
                end = at;
                found = true;
                break;
            }
            if (at == 0 || tail.size() - at > kEndFixed + 0xFFFF) break;
        }
    }
    if (!found) fault(messages::kCheckNoEnd);
    if (t.u16(end + 4) != 0 || t.u16(end + 6) != 0) fault(messages::kCheckUnsupported, "여러 디스크에 나뉜 압축 파일");

    std::uint64_t entriesHere = t.u16(end + 8), entries = t.u16(end + 10);
    Directory d{t.u32(end + 16), t.u32(end + 12), end};

    if (end >= kLocatorSize && t.u32(end - kLocatorSize) == kZip64LocatorSignature) {
        const std::size_t locator = end - kLocatorSize;
        if (t.u32(locator + 4) != 0 || t.u32(locator + 16) != 1)
            fault(messages::kCheckUnsupported, "여러 디스크에 나뉜 압축 파일");
        const std::uint64_t at64 = t.u64(locator + 8);
        if (at64 < tailStart || at64 - tailStart > locator) fault(bad, "ZIP64 끝 레코드의 위치");
        const auto z = static_cast<std::size_t>(at64 - tailStart);
        if (locator - z < kZip64EndFixed || t.u32(z) != kZip64EndSignature || t.u64(z + 4) != locator - z - 12)
            fault(bad, "ZIP64 끝 레코드");
        if (t.u32(z + 16) != 0 || t.u32(z + 20) != 0) fault(messages::kCheckUnsupported, "여러 디스크에 나뉜 압축 파일");
        // The end record's own fields either hold the same values or say "see ZIP64".
        const std::uint64_t entriesHere64 = t.u64(z + 24), entries64 = t.u64(z + 32);
        const std::uint64_t size64 = t.u64(z + 40), offset64 = t.u64(z + 48);
        if ((entriesHere != 0xFFFF && entriesHere != entriesHere64) || (entries != 0xFFFF && entries != entries64) ||
            (d.size != kMax32 && d.size != size64) || (d.offset != kMax32 && d.offset != offset64))
            fault(bad, "끝 레코드와 ZIP64 끝 레코드가 다릅니다");
        entriesHere = entriesHere64;
        entries = entries64;
        d = {offset64, size64, z};
    } else if (entriesHere == 0xFFFF || entries == 0xFFFF || d.size == kMax32 || d.offset == kMax32) {
        fault(bad, "ZIP64 끝 레코드가 없습니다");
    }
    if (entriesHere != 1 || entries != 1) fault(messages::kCheckEntryCount, std::to_string(entries) + "개");
    return d;
}

void compareHeaders(const Header& local, const Header& central) {
    auto differs = [](const std::string& field, const std::string& l, const std::string& c) {
        fault(messages::kCheckHeadersDisagree, field + ": " + l + ", " + c);
    };
    if (central.name != local.name) differs("이름", quoted(local.name), quoted(central.name));
    if (central.flags != local.flags) differs("플래그", std::to_string(local.flags), std::to_string(central.flags));
    if (central.method != local.method) differs("압축 방식", std::to_string(local.method), std::to_string(central.method));
    if (central.time != local.time || central.date != local.date)
        differs("시각", std::to_string(local.date) + "/" + std::to_string(local.time),
                std::to_string(central.date) + "/" + std::to_string(central.time));
    if (central.crc != local.crc) differs("CRC-32", hex32(local.crc), hex32(central.crc));
    if (central.compressed != local.compressed)
        differs("압축된 크기", bytesText(local.compressed), bytesText(central.compressed));
    if (central.size != local.size) differs("크기", bytesText(local.size), bytesText(central.size));
}

VerifiedEntry check(const detail::InputFile& in, const std::string& entryName, const detail::PartHints& hints) {
    const std::uint64_t fileSize = in.size();
    if (fileSize == 0) fault(messages::kCheckEmpty);
    Reader r(in);

    // The local header.
    const std::string fixed = r.take(kLocalFixed);
    const Fields f(fixed, messages::kCheckCut);
    if (fixed.size() < 4 || f.u32(0) != kLocalSignature) fault(messages::kCheckNotZip);
    Header local;
    local.flags = f.u16(6);
    local.method = f.u16(8);
    local.time = f.u16(10);
    local.date = f.u16(12);
    local.crc = f.u32(14);
    local.compressed = f.u32(18);
    local.size = f.u32(22);
    const std::size_t nameLength = f.u16(26), extraLength = f.u16(28);
    const std::string variable = r.take(nameLength + extraLength);
    if (variable.size() != nameLength + extraLength) fault(messages::kCheckCut);
    local.name = variable.substr(0, nameLength);
    takeZip64(variable.substr(nameLength), {&local.size, &local.compressed}, messages::kCheckLocalHeader);

    if (local.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagDescriptor))
        fault(messages::kCheckUnsupported, "플래그 " + std::to_string(local.flags));
    if (local.method != kMethodDeflated && local.method != kMethodStored)
        fault(messages::kCheckUnsupported, "압축 방식 " + std::to_string(local.method));
    if (local.name != entryName) fault(messages::kCheckEntryName, quoted(local.name));
    const std::uint64_t dataStart = r.position();
    if (local.compressed > fileSize - dataStart || fileSize - dataStart - local.compressed < kEndFixed)
        fault(messages::kCheckCut, "파일 " + bytesText(fileSize) + ", 기록된 압축 데이터 " + bytesText(local.compressed));

    // The data, against what the local header says of it.
    Data data;
    unsigned parts = 1;
    if (inflateInParts(in, dataStart, local, hints, data, parts))
        r.skip(local.compressed);
    else
        data = local.method == kMethodDeflated ? inflateEntry(r, local.compressed, local.size)
                                               : storedEntry(r, local.compressed);
    if (data.size != local.size)
        fault(messages::kCheckSize, bytesText(data.size) + ", 기록 " + bytesText(local.size));
    if (data.crc != local.crc) fault(messages::kCheckCrc, "계산 " + hex32(data.crc) + ", 기록 " + hex32(local.crc));

    // What follows: the central directory's one record and the end records.
    const std::uint64_t tailStart = r.position();
    const std::uint64_t tailSize = fileSize - tailStart;
    if (tailSize > kMaxTail) fault(messages::kCheckTrailing, bytesText(tailSize));
    const std::string tail = r.take(static_cast<std::size_t>(tailSize));
    if (tail.size() != tailSize) fault(messages::kCheckCut);
    unsigned char probe;
    if (r.read(&probe, 1) != 0) fault(messages::kCheckTrailing, "파일이 읽는 동안 자랐습니다");

    const Directory dir = readEndRecords(tail, tailStart);
    if (dir.offset != tailStart)
        fault(messages::kCheckDirectory, "위치 " + std::to_string(dir.offset) + ", 데이터 끝 " + std::to_string(tailStart));
    if (dir.size != dir.end) fault(messages::kCheckDirectory, "크기 " + bytesText(dir.size));

    const std::string& bad = messages::kCheckDirectory;
    const Fields c(tail, bad);
    if (c.u32(0) != kCentralSignature) fault(bad, "중앙 레코드가 없습니다");
    Header central;
    central.flags = c.u16(8);
    central.method = c.u16(10);
    central.time = c.u16(12);
    central.date = c.u16(14);
    central.crc = c.u32(16);
    central.compressed = c.u32(20);
    central.size = c.u32(24);
    const std::size_t cName = c.u16(28), cExtra = c.u16(30), cComment = c.u16(32);
    if (kCentralFixed + cName + cExtra + cComment != dir.size) fault(bad, "중앙 레코드의 길이");
    if (c.u16(34) != 0) fault(messages::kCheckUnsupported, "여러 디스크에 나뉜 압축 파일");
    std::uint64_t localOffset = c.u32(42);
    central.name = c.sub(kCentralFixed, cName);
    takeZip64(c.sub(kCentralFixed + cName, cExtra), {&central.size, &central.compressed, &localOffset}, bad);
    if (localOffset != 0) fault(bad, "항목 머리의 위치 " + std::to_string(localOffset));
    compareHeaders(local, central);

    return {local.name, local.crc, local.size, local.compressed, parts};
}

} // namespace

namespace detail {

VerifiedEntry verifyFile(const std::string& nativePath, const std::string& displayName, const std::string& entryName,
                         const PartHints& hints) {
    try {
        const InputFile in(nativePath, displayName);
        return check(in, entryName, hints);
    } catch (const Fault& f) {
        throw Error(messages::kCheckFailed + quoted(displayName) + ": " + f.reason);
    } catch (const std::bad_alloc&) {
        throw Error(messages::kCheckFailed + quoted(displayName) + ": " + messages::kOutOfMemory);
    } catch (const Error& e) {  // it could not be opened or read: the message names it
        throw Error(messages::kCheckFailed + e.what(), e.code());
    }
}

std::function<void(const std::string& nativeTemp)> readBackCheck(const Options& options, const std::string& archive,
                                                                 const std::string& entry, const EntryData& data,
                                                                 const std::string& source,
                                                                 std::vector<StreamPoint> points) {
    if (!options.readBack) return {};
    PartHints hints{std::move(points), platform::nativePath(source), threadCount(options)};
    return [archive, entry, data, hints = std::move(hints)](const std::string& nativeTemp) {
        const VerifiedEntry v = verifyFile(nativeTemp, archive, entry, hints);
        // Whole, and the entry that was written: its CRC is the one of the bytes compressed.
        if (v.crc != data.crc || v.size != data.size || v.compressed != data.compressed)
            throw Error(messages::kCheckFailed + quoted(archive) + ": " + messages::kCheckNotWritten + " (CRC-32 " +
                        hex32(v.crc) + "/" + hex32(data.crc) + ", " + bytesText(v.size) + "/" + bytesText(data.size) +
                        ")");
    };
}

} // namespace detail

VerifiedEntry verifyArchive(const std::string& archive, const std::string& entryName) {
    return detail::verifyFile(platform::nativePath(archive), archive, entryName);
}

} // namespace zip

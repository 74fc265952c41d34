/*
 * Decodes a zip archive's local header, central directory record and end records from bytes
 * already in memory, and compares the two headers of an entry. Parsing goes through Fields, which
 * checks the bounds of a read before making it, and problems leave as a thrown Fault. A local
 * header takes two calls: parseLocalFixed gives the lengths of the name and extra field, then
 * parseLocalRest takes those bytes and completes the sizes. Until then a size may still be the
 * ZIP64 marker 0xFFFFFFFF, so compareHeaders belongs after both headers are fully parsed.
 */
#include "zip/records.h"

#include <cstdio>
#include <initializer_list>

#include "zip/deflate.h"
#include "zip/messages.h"

namespace zip::detail {
namespace {

// Little-endian fields of bytes held in memory; a field past their end is the given fault.
class Fields {
public:
    // Both strings are held by reference and must outlive this object.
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
        // Compared in two steps because at + n could wrap around; the subtraction cannot, once at
        // is known to be within the bytes.
        if (at > b_.size() || n > b_.size() - at) fault(whenShort_);
    }
    std::uint64_t le(std::size_t at, std::size_t n) const {
        need(at, n);
        std::uint64_t v = 0;
        // Goes from the highest byte down: 34 12 gives 0x12, then 0x1200 | 0x34 = 0x1234. The cast
        // keeps a byte of 0x80 or more from being sign-extended over the higher bits.
        for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b_[at + i]);
        return v;
    }
    const std::string& b_;
    const std::string& whenShort_;
};

// Reads the ZIP64 extra field's values into the fields given whose 32-bit value is 0xFFFFFFFF, in
// the order given (the format's fixed order).
void takeZip64(const std::string& extra, std::initializer_list<std::uint64_t*> fields, const std::string& whenBad) {
    bool wanted = false;
    for (const std::uint64_t* f : fields) wanted = wanted || *f == kMax32;
    // With no marker among the fields the extra data is not looked at, so its layout is not
    // checked either.
    if (!wanted) return;
    const Fields x(extra, whenBad);
    // Walks the extra fields, each a 2-byte id and a 2-byte length followed by that many bytes.
    for (std::size_t at = 0; at + 4 <= x.size();) {
        const std::uint16_t id = x.u16(at), length = x.u16(at + 2);
        if (id == kZip64ExtraId) {
            std::size_t v = at + 4;
            for (std::uint64_t* f : fields) {
                if (*f != kMax32) continue;
                // Bounded by this extra field's own length, so a value is not taken from the field
                // after it. With length 8 and two fields marked, the first takes the 8 bytes and
                // the second faults.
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

const std::string kSplitArchive = "여러 디스크에 나뉜 압축 파일";

} // namespace

void fault(const std::string& reason) { throw Fault{reason}; }
void fault(const std::string& reason, const std::string& detail) { throw Fault{reason + " (" + detail + ")"}; }

std::string hex32(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(v));
    return b;
}
std::string bytesText(std::uint64_t n) { return std::to_string(n) + "바이트"; }

LocalRecord parseLocalFixed(const std::string& fixed) {
    const Fields f(fixed, messages::kCheckCut);
    // Fewer than four bytes count as not being a zip; once the signature matches, a short header
    // is reported as cut.
    if (fixed.size() < 4 || f.u32(0) != kLocalSignature) fault(messages::kCheckNotZip);
    LocalRecord local;
    local.fields.flags = f.u16(6);
    local.fields.method = f.u16(8);
    local.fields.time = f.u16(10);
    local.fields.date = f.u16(12);
    local.fields.crc = f.u32(14);
    local.fields.compressed = f.u32(18);
    local.fields.size = f.u32(22);
    local.nameLength = f.u16(26);
    local.extraLength = f.u16(28);
    return local;
}

void parseLocalRest(LocalRecord& local, const std::string& nameAndExtra) {
    if (nameAndExtra.size() != local.nameLength + local.extraLength) fault(messages::kCheckCut);
    local.fields.name = nameAndExtra.substr(0, local.nameLength);
    // ZIP64 stores the uncompressed size before the compressed one, the reverse of the fixed
    // header. Swapping these would exchange the two sizes when both are marked.
    takeZip64(nameAndExtra.substr(local.nameLength), {&local.fields.size, &local.fields.compressed},
              messages::kCheckLocalHeader);
}

CentralRecord parseCentralRecord(const std::string& bytes) {
    const std::string& bad = messages::kCheckDirectory;
    const Fields c(bytes, bad);
    if (c.u32(0) != kCentralSignature) fault(bad, "중앙 레코드가 없습니다");
    CentralRecord central;
    EntryFields& e = central.fields;
    e.flags = c.u16(8);
    e.method = c.u16(10);
    e.time = c.u16(12);
    e.date = c.u16(14);
    e.crc = c.u32(16);
    e.compressed = c.u32(20);
    e.size = c.u32(24);
    const std::size_t name = c.u16(28), extra = c.u16(30), comment = c.u16(32);
    // The record must fill the bytes exactly, so the caller has to pass one whole record and
    // nothing after it.
    if (kCentralFixed + name + extra + comment != bytes.size()) fault(bad, "중앙 레코드의 길이");
    if (c.u16(34) != 0) fault(messages::kCheckUnsupported, kSplitArchive);
    central.localOffset = c.u32(42);
    e.name = c.sub(kCentralFixed, name);
    takeZip64(c.sub(kCentralFixed + name, extra), {&e.size, &e.compressed, &central.localOffset}, bad);
    return central;
}

// tail is the end of the file and tailStart its offset there. It must reach back to the ZIP64 end
// record when there is one, or that record's position is refused.
EndRecords parseEndRecords(const std::string& tail, std::uint64_t tailStart) {
    const std::string& bad = messages::kCheckDirectory;
    const Fields t(tail, bad);

    // The end record: the last signature whose comment reaches exactly to the end of the file.
    std::size_t end = 0;
    bool found = false;
    if (tail.size() >= kEndFixed) {
        // Searches backwards from the last place a record fits; without an archive comment the
        // first try matches. The break at 0 comes before the decrement, which would wrap.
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
    if (t.u16(end + 4) != 0 || t.u16(end + 6) != 0) fault(messages::kCheckUnsupported, kSplitArchive);

    // The last value is a position within tail, not within the file.
    EndRecords r{t.u32(end + 16), t.u32(end + 12), t.u16(end + 8), t.u16(end + 10), end};

    // A locator directly before the end record brings in the ZIP64 record even when no field is
    // marked.
    if (end >= kLocatorSize && t.u32(end - kLocatorSize) == kZip64LocatorSignature) {
        const std::size_t locator = end - kLocatorSize;
        if (t.u32(locator + 4) != 0 || t.u32(locator + 16) != 1) fault(messages::kCheckUnsupported, kSplitArchive);
        const std::uint64_t at64 = t.u64(locator + 8);
        // Turns a file offset into a place in tail: with tailStart 1000, offset 1200 becomes 200.
        // Testing for a smaller offset first keeps the subtraction from wrapping.
        if (at64 < tailStart || at64 - tailStart > locator) fault(bad, "ZIP64 끝 레코드의 위치");
        const auto z = static_cast<std::size_t>(at64 - tailStart);
        // The stored size leaves out the signature and the size field itself, 12 bytes, so this
        // requires the record to end exactly where the locator begins.
        if (locator - z < kZip64EndFixed || t.u32(z) != kZip64EndSignature || t.u64(z + 4) != locator - z - 12)
            fault(bad, "ZIP64 끝 레코드");
        if (t.u32(z + 16) != 0 || t.u32(z + 20) != 0) fault(messages::kCheckUnsupported, kSplitArchive);
        // The end record's own fields either hold the same values or say "see ZIP64".
        const std::uint64_t entriesHere64 = t.u64(z + 24), entries64 = t.u64(z + 32);
        const std::uint64_t size64 = t.u64(z + 40), offset64 = t.u64(z + 48);
        if ((r.entriesHere != 0xFFFF && r.entriesHere != entriesHere64) || (r.entries != 0xFFFF && r.entries != entries64) ||
            (r.directorySize != kMax32 && r.directorySize != size64) ||
            (r.directoryOffset != kMax32 && r.directoryOffset != offset64))
            fault(bad, "끝 레코드와 ZIP64 끝 레코드가 다릅니다");
        // The start moves from the end record to the ZIP64 one, which comes earlier in the file.
        r = {offset64, size64, entriesHere64, entries64, z};
    } else if (r.entriesHere == 0xFFFF || r.entries == 0xFFFF || r.directorySize == kMax32 ||
               r.directoryOffset == kMax32) {
        // Without a locator a marker has nothing to refer to, so even a count of exactly 65535 is
        // refused here.
        fault(bad, "ZIP64 끝 레코드가 없습니다");
    }
    return r;
}

// Returns only if all the compared fields agree; otherwise the first difference, in the order
// below, is thrown with the local value before the central one.
void compareHeaders(const EntryFields& local, const EntryFields& central) {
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

} // namespace zip::detail

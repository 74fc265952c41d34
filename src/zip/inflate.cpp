// The entry's data, from the front or in parts side by side. Every piece of output has its CRC-32
// taken as it comes, so the data is never held beyond a piece.
#include "zip/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "zip/crc32.h"
#include "zip/deflate.h"
#include "zip/messages.h"

namespace zip::detail {
namespace {

constexpr std::size_t kPiece = 1u << 20;  // read, and inflated into, at once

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

} // namespace

std::string Reader::take(std::size_t n) {
    std::string s(n, '\0');
    s.resize(read(reinterpret_cast<unsigned char*>(s.data()), n));
    return s;
}

Data inflateEntry(Reader& r, std::uint64_t compressed, std::uint64_t expected, const Sink& sink) {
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
        d.crc = crc32Update(d.crc, output.get(), out);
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
        if (sink && out > 0) sink(output.get(), out);
    }
    if (!ended)
        fault(messages::kCheckDataLength, "기록된 " + bytesText(compressed) + " 안에서 데이터가 끝나지 않습니다");
    if (z.s.avail_in != 0 || left != 0)
        fault(messages::kCheckDataLength,
              "데이터가 " + bytesText(compressed - left - z.s.avail_in) + "에서 끝났습니다, 기록 " + bytesText(compressed));
    return d;
}

Data storedEntry(Reader& r, std::uint64_t compressed, const Sink& sink) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
    Data d;
    while (d.size < compressed) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, compressed - d.size));
        if (r.read(buffer.get(), want) != want) fault(messages::kCheckCut);
        d.crc = crc32Update(d.crc, buffer.get(), want);
        d.size += want;
        if (sink) sink(buffer.get(), want);
    }
    return d;
}

// ---------------------------------------------------------------------------------------------
// The data in parts side by side (see PartHints): a sequential inflate's result, faster, or nothing.

namespace {

constexpr std::uint64_t kMinPart = 4u << 20;  // a smaller part is not worth a thread

struct PartResult {
    // It ended as a part must: the last at the end of the stream, exactly at its last byte; any
    // other with every byte used, on a block boundary, byte-aligned, before the final block.
    bool whole = false;
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint32_t, std::size_t>> crcs;  // of each piece of output, with its length
    std::string tail;                                         // its last 32 KiB of output
};

PartResult inflatePart(const InputFile& in, std::uint64_t from, std::uint64_t length,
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
                p.crcs.emplace_back(crc32Update(0, output.get(), out), out);
                const auto* bytes = reinterpret_cast<const char*>(output.get());
                if (out >= kWindow) {
                    p.tail.assign(bytes + out - kWindow, kWindow);
                } else {
                    p.tail.append(bytes, out);
                    if (p.tail.size() > kWindow) p.tail.erase(0, p.tail.size() - kWindow);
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

} // namespace

// Each part is read and inflated by its own thread; the first on this one.
bool inflateInParts(const InputFile& in, std::uint64_t dataStart, const EntryFields& local,
                    const PartHints& hints, Data& data, unsigned& parts) {
    if (hints.parts < 2 || hints.points.empty() || hints.source.empty() || local.method != kMethodDeflated) return false;

    // Where to cut: the places nearest to equal shares of the data.
    std::vector<StreamPoint> cuts;
    for (unsigned k = 1; k < hints.parts; ++k) {
        const std::uint64_t target = local.size / hints.parts * k;
        auto distance = [&](const StreamPoint& p) { return p.size > target ? p.size - target : target - p.size; };
        const StreamPoint* best = &hints.points.front();
        for (const StreamPoint& p : hints.points)
            if (distance(p) < distance(*best)) best = &p;
        const StreamPoint before = cuts.empty() ? StreamPoint{} : cuts.back();
        if (best->size >= before.size + kMinPart && best->size <= local.size - std::min(local.size, kMinPart) &&
            best->compressed > before.compressed && best->compressed < local.compressed)
            cuts.push_back(*best);
    }
    if (cuts.empty()) return false;

    // Each part after the first is primed with the 32 KiB of the source before its place.
    std::vector<std::string> dictionaries;
    try {
        const InputFile source(hints.source, hints.source);
        for (const StreamPoint& c : cuts) {
            std::string d(kWindow, '\0');
            if (source.readAt(c.size - kWindow, reinterpret_cast<unsigned char*>(d.data()), d.size()) != d.size())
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

} // namespace zip::detail

#include "zip/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "zip/crc32.h"
#include "zip/messages.h"
#include "zip/zipio.h"

namespace zip::detail {
namespace {

constexpr std::size_t kMinChunk = 128 * 1024;
constexpr std::size_t kMaxChunk = 64u << 20;  // keeps every length within zlib's uInt
constexpr unsigned kMaxThreads = 64;

constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMadeByUnix30 = 0x031E;
constexpr std::uint32_t kRegularFile0644 = 0100644u << 16;

// Little-endian record builder.
class Record {
public:
    // Only the low bytes of v are written: callers have checked that the value fits.
    Record& u16(std::uint64_t v) { return put(v, 2); }
    Record& u32(std::uint64_t v) { return put(v, 4); }
    Record& u64(std::uint64_t v) { return put(v, 8); }
    Record& bytes(const std::string& s) {
        data_.insert(data_.end(), s.begin(), s.end());
        return *this;
    }
    const unsigned char* data() const { return data_.data(); }
    std::size_t size() const { return data_.size(); }

private:
    Record& put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) data_.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    std::vector<unsigned char> data_;
};

// An upper bound of the deflated size: zlib's bound for stored blocks plus each chunk's flush
// marker, with room to spare. Past it the sizes could not be patched into 32-bit fields.
std::uint64_t deflatedBound(std::uint64_t size, std::uint64_t chunks) {
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 64 * chunks + 1024;
}

// A heap block left uninitialised, so untouched pages cost no memory.
class Buffer {
public:
    unsigned char* data() { return p_.get(); }
    std::size_t capacity() const { return cap_; }
    void reserve(std::size_t n) {
        if (n > cap_) {
            p_.reset(new unsigned char[n]);
            cap_ = n;
        }
    }
    void grow(std::size_t keep) {  // doubles the block, keeping its first keep bytes
        std::unique_ptr<unsigned char[]> q(new unsigned char[cap_ * 2]);
        std::memcpy(q.get(), p_.get(), keep);
        p_ = std::move(q);
        cap_ *= 2;
    }

private:
    std::unique_ptr<unsigned char[]> p_;
    std::size_t cap_ = 0;
};

} // namespace

// One chunk of the input on its way through a worker.
struct Job {
    Buffer in;
    std::size_t inLen = 0;
    unsigned char dict[kWindow];
    std::size_t dictLen = 0;
    bool last = false;

    Buffer out;
    std::size_t outLen = 0;
    uLong crc = 0;
    std::string error;  // the worker's failure, with its code
    long errorCode = 0;
    bool done = false;
};

namespace {

// The one check of zlib's return codes: a negative one becomes an Error with zlib's own text.
void checkZlib(int rc, const z_stream& s, const char* what) {
    if (rc >= 0) return;
    throw Error(std::string(what) + ": " + (s.msg ? s.msg : zError(rc)), rc);
}

// Deflates one chunk as a piece of a single raw deflate stream: primed with the previous 32 KiB,
// ended on a byte boundary without the final bit (sync flush), except the last, which finishes
// the stream. Concatenated in order the pieces form one valid stream.
// zlib's default level with a shorter match search: a quarter less deflate time on a backup file
// (Firebird's own records, much alike), for an archive a quarter of a percent larger than the
// default level's, within 1 % of Info-ZIP's `zip -6`. (good, lazy, nice, chain): the default
// level's are 8, 16, 128, 128.
constexpr int kGoodMatch = 8, kLazyMatch = 16, kNiceMatch = 64, kMaxChain = 64;

void deflateChunk(z_stream& s, Job& j) {
    j.crc = crc32Update(0, j.in.data(), j.inLen);
    // A reset puts the level's own search back: the tuning follows it.
    checkZlib(deflateReset(&s), s, "zlib could not reset its stream");
    checkZlib(deflateTune(&s, kGoodMatch, kLazyMatch, kNiceMatch, kMaxChain), s, "zlib refused its search settings");
    if (j.dictLen > 0) checkZlib(deflateSetDictionary(&s, j.dict, static_cast<uInt>(j.dictLen)), s, "zlib refused the dictionary");
    j.out.reserve(deflateBound(&s, static_cast<uLong>(j.inLen)) + 64);  // + the sync flush marker
    s.next_in = j.in.data();
    s.avail_in = static_cast<uInt>(j.inLen);
    j.outLen = 0;
    const int flush = j.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        s.next_out = j.out.data() + j.outLen;
        s.avail_out = static_cast<uInt>(j.out.capacity() - j.outLen);
        const int rc = deflate(&s, flush);
        j.outLen = j.out.capacity() - s.avail_out;
        if (rc != Z_BUF_ERROR) checkZlib(rc, s, "zlib could not deflate");  // Z_BUF_ERROR: no room yet
        if (j.last ? rc == Z_STREAM_END : (s.avail_in == 0 && s.avail_out != 0)) return;
        if (s.avail_out == 0) j.out.grow(j.outLen);
    }
}

} // namespace

// Workers that deflate the jobs handed to them; each keeps one z_stream for all its jobs.
class DeflatePool {
public:
    explicit DeflatePool(unsigned threads) {
        try {
            for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~DeflatePool() { stop(); }
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    void submit(Job& j) {
        {
            std::lock_guard lock(m_);
            j.done = false;
            j.error.clear();
            j.errorCode = 0;
            queue_.push_back(&j);
        }
        work_.notify_one();
    }

    void wait(Job& j) {
        std::unique_lock lock(m_);
        done_.wait(lock, [&] { return j.done; });
    }

private:
    void stop() noexcept {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        work_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

    void run() {
        z_stream s{};
        const int init = deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        for (;;) {
            Job* j = nullptr;
            {
                std::unique_lock lock(m_);
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) break;
                j = queue_.front();
                queue_.pop_front();
            }
            try {
                checkZlib(init, s, "zlib could not start");
                deflateChunk(s, *j);
            } catch (const Error& e) {
                j->error = e.what();
                j->errorCode = e.code();
            } catch (const std::bad_alloc&) {
                j->error = messages::kOutOfMemory;
            }
            {
                std::lock_guard lock(m_);
                j->done = true;
            }
            done_.notify_all();
        }
        if (init == Z_OK) deflateEnd(&s);
    }

    std::mutex m_;
    std::condition_variable work_, done_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// ---------------------------------------------------------------------------------------------

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::size_t chunkSize(const Options& options) { return std::clamp(options.chunk, kMinChunk, kMaxChunk); }

unsigned threadCount(const Options& options) {
    const unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    return std::clamp(threads, 1u, kMaxThreads);
}

DosTime dosTime(const platform::LocalTime& t) {
    if (t.year < 1980) return {0, (1 << 5) | 1};
    if (t.year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    DosTime d;
    d.time = static_cast<std::uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    d.date = static_cast<std::uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
    return d;
}

bool needsZip64(std::uint64_t size, std::size_t chunk, std::size_t nameLength) {
    const std::uint64_t chunks = std::max<std::uint64_t>(1, (size + chunk - 1) / chunk);
    return size >= kMax32 || deflatedBound(size, chunks) + 30 + nameLength + 20 >= kMax32;
}

LocalHeader writeLocalHeader(OutputFile& out, const std::string& name, bool zip64) {
    LocalHeader h{name, zip64, out.offset()};
    Record local;
    local.u32(kLocalSignature).u16(zip64 ? kVersionZip64 : kVersionDeflate).u16(kFlagUtf8).u16(kMethodDeflated)
        .u16(0).u16(0).u32(0).u32(zip64 ? kMax32 : 0).u32(zip64 ? kMax32 : 0)
        .u16(name.size()).u16(zip64 ? 20 : 0).bytes(name);
    if (zip64) local.u16(kZip64ExtraId).u16(16).u64(0).u64(0);
    out.write(local.data(), local.size());
    return h;
}

bool fits(const LocalHeader& header, const EntryData& data) {
    return header.zip64 || (data.size < kMax32 && data.compressed < kMax32);
}

void writeTrailer(OutputFile& out, const LocalHeader& header, const EntryData& data, const DosTime& when,
                  const std::string& archive) {
    if (!fits(header, data))  // the caller settled the layout from a bound; never write a wrong size
        throw Error(messages::kCannotWriteArchive + quoted(archive) + ": " + messages::kOutgrewBound);
    const std::uint16_t version = header.zip64 ? kVersionZip64 : kVersionDeflate;
    const std::string& name = header.name;

    // Central directory: only the values that overflow go to the ZIP64 field, in their fixed order.
    const std::uint64_t centralOffset = out.offset();
    Record extra;
    if (data.size >= kMax32) extra.u64(data.size);
    if (data.compressed >= kMax32) extra.u64(data.compressed);
    if (header.offset >= kMax32) extra.u64(header.offset);
    Record central;
    central.u32(kCentralSignature).u16(kMadeByUnix30).u16(version).u16(kFlagUtf8).u16(kMethodDeflated)
        .u16(when.time).u16(when.date).u32(data.crc)
        .u32(std::min<std::uint64_t>(data.compressed, kMax32)).u32(std::min<std::uint64_t>(data.size, kMax32))
        .u16(name.size()).u16(extra.size() ? extra.size() + 4 : 0).u16(0)
        .u16(0).u16(0).u32(kRegularFile0644).u32(std::min<std::uint64_t>(header.offset, kMax32))
        .bytes(name);
    if (extra.size()) central.u16(kZip64ExtraId).u16(extra.size()).bytes(std::string(extra.data(), extra.data() + extra.size()));
    out.write(central.data(), central.size());
    const std::uint64_t centralSize = central.size();

    Record end;
    if (header.zip64 || centralOffset >= kMax32) {
        const std::uint64_t zip64End = out.offset();
        end.u32(kZip64EndSignature).u64(44).u16(kMadeByUnix30).u16(kVersionZip64).u32(0).u32(0)
            .u64(1).u64(1).u64(centralSize).u64(centralOffset);
        end.u32(kZip64LocatorSignature).u32(0).u64(zip64End).u32(1);
    }
    end.u32(kEndSignature).u16(0).u16(0).u16(1).u16(1)
        .u32(centralSize).u32(std::min<std::uint64_t>(centralOffset, kMax32)).u16(0);
    out.write(end.data(), end.size());

    // Now the local header learns what it could not know before the data.
    Record patch;
    patch.u16(when.time).u16(when.date).u32(data.crc);
    if (!header.zip64) patch.u32(data.compressed).u32(data.size);
    out.writeAt(header.offset + 10, patch.data(), patch.size());
    if (header.zip64) {
        Record sizes;
        sizes.u64(data.size).u64(data.compressed);
        out.writeAt(header.offset + 30 + name.size() + 4, sizes.data(), sizes.size());
    }
}

// ---------------------------------------------------------------------------------------------

ChunkPipeline::ChunkPipeline(OutputFile& out, const std::string& file, unsigned threads, std::size_t slots,
                             std::size_t reserve, bool keepChunkCrcs)
    : out_(out), file_(file), reserve_(reserve), keepChunkCrcs_(keepChunkCrcs),
      slots_(std::max<std::size_t>(2, slots)), pool_(std::make_unique<DeflatePool>(threads)) {
    data_.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
}

ChunkPipeline::~ChunkPipeline() { pool_.reset(); }

void ChunkPipeline::drain(Job& j) {
    pool_->wait(j);
    if (!j.error.empty()) throw Error(messages::kCannotCompress + quoted(file_) + ": " + j.error, j.errorCode);
    out_.write(j.out.data(), j.outLen);
    data_.compressed += j.outLen;
    data_.size += j.inLen;
    data_.crc = static_cast<std::uint32_t>(crc32_combine(data_.crc, j.crc, static_cast<z_off_t>(j.inLen)));
    if (keepChunkCrcs_) chunkCrcs_.push_back(static_cast<std::uint32_t>(j.crc));
    points_.push_back({data_.compressed, data_.size});
    ++written_;
}

unsigned char* ChunkPipeline::next() {
    auto& slot = slots_[static_cast<std::size_t>(submitted_ % slots_.size())];
    if (!slot) {
        slot = std::make_unique<Job>();
        slot->in.reserve(reserve_);
    } else {
        // The chunk that had this slot, and any still before it, go out first: in stream order.
        while (written_ + slots_.size() <= submitted_) drain(*slots_[static_cast<std::size_t>(written_ % slots_.size())]);
    }
    current_ = slot.get();
    current_->inLen = 0;
    return current_->in.data();
}

void ChunkPipeline::submit(std::size_t length, bool last) {
    Job& j = *current_;
    j.inLen = length;
    j.last = last;
    j.dictLen = previous_ ? std::min(kWindow, previous_->inLen) : 0;
    if (j.dictLen) std::memcpy(j.dict, previous_->in.data() + previous_->inLen - j.dictLen, j.dictLen);
    pool_->submit(j);
    previous_ = current_;
    current_ = nullptr;
    ++submitted_;
}

void ChunkPipeline::finish() {
    while (written_ < submitted_) drain(*slots_[static_cast<std::size_t>(written_ % slots_.size())]);
}

} // namespace zip::detail

#pragma once
// The pieces both writers share: the records of the one entry around its data, and the ordered
// pipeline that deflates chunks on a pool of workers and writes them out in their order.
// Internal to the zip library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "zip/records.h"
#include "zip/verify.h"
#include "zip/zipwriter.h"

namespace zip::detail {

class OutputFile;

constexpr std::size_t kWindow = 32 * 1024;  // deflate's window: the dictionary a chunk gets

std::string quoted(const std::string& s);

// Options brought within the limits the pipeline works in.
std::size_t chunkSize(const Options& options);
unsigned threadCount(const Options& options);

struct DosTime {
    std::uint16_t time = 0, date = 0;
};
// DOS time counts two-second steps from 1980 to 2107; times outside are clamped to its ends.
DosTime dosTime(const platform::LocalTime& t);

// Whether an entry of this size needs the ZIP64 layout: sizes are patched in place afterwards, so
// the local header's layout must be settled before the data.
bool needsZip64(std::uint64_t size, std::size_t chunk, std::size_t nameLength);

// The local header as written before the data; its time, CRC and sizes are placeholders that
// writeTrailer fills in.
struct LocalHeader {
    std::string name;
    bool zip64 = false;
    std::uint64_t offset = 0;
};
LocalHeader writeLocalHeader(OutputFile& out, const std::string& name, bool zip64);

// What the data came to.
struct EntryData {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
};
// Whether data of these sizes fits the header's layout.
bool fits(const LocalHeader& header, const EntryData& data);
// Writes the central directory and the end records after the data, then patches the local header.
// Throws zip::Error when the data does not fit the header's layout.
void writeTrailer(OutputFile& out, const LocalHeader& header, const EntryData& data, const DosTime& when,
                  const std::string& archive);

// The check commit() runs on the temporary file when the options ask for a read-back: the file
// verified as the archive (verifyFile) and found to hold the entry as written. Empty otherwise.
// source (a program path) and points (where the pipeline flushed) let the check inflate in parts.
std::function<void(const std::string& nativeTemp)> readBackCheck(const Options& options, const std::string& archive,
                                                                 const std::string& entry, const EntryData& data,
                                                                 const std::string& source,
                                                                 std::vector<StreamPoint> points);

struct Job;
class DeflatePool;

// Chunks in, one deflate stream out: the caller fills each chunk's input in order and submits it;
// workers deflate them side by side; each chunk's output is written to the archive in order when
// its slot is needed again or at finish(). At most `slots` chunks are in flight, so memory stays
// bounded by slots x chunk size.
class ChunkPipeline {
public:
    // file: the input's display name, for messages. slots is raised to 2 at least.
    ChunkPipeline(OutputFile& out, const std::string& file, unsigned threads, std::size_t slots,
                  std::size_t reserve, bool keepChunkCrcs = false);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // The next chunk's input buffer, able to take `reserve` bytes, empty; the chunk that had its
    // slot before is written out first.
    unsigned char* next();
    // Hands the chunk just filled (length bytes) to the workers. The last one ends the stream.
    void submit(std::size_t length, bool last);
    // Waits for every chunk submitted and writes them out. Throws zip::Error.
    void finish();

    EntryData data() const { return data_; }
    // Where the stream stands after each chunk written out: every one but the last ends with a
    // sync flush.
    const std::vector<StreamPoint>& points() const { return points_; }
    // The CRC-32 of each chunk, in order (when asked for at construction).
    const std::vector<std::uint32_t>& chunkCrcs() const { return chunkCrcs_; }

private:
    void drain(Job& j);

    OutputFile& out_;
    std::string file_;
    std::size_t reserve_;
    bool keepChunkCrcs_;
    std::vector<std::unique_ptr<Job>> slots_;
    std::unique_ptr<DeflatePool> pool_;  // stopped before the slots go
    std::uint64_t submitted_ = 0, written_ = 0;
    Job* current_ = nullptr;
    Job* previous_ = nullptr;
    EntryData data_;
    std::vector<std::uint32_t> chunkCrcs_;
    std::vector<StreamPoint> points_;
};

} // namespace zip::detail

// The archive of a file that is still being written: a follower thread reads the file as it grows
// and feeds the deflate pipeline; finish() checks the result against the finished file.
#include <condition_variable>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "zip/crc32.h"
#include "zip/deflate.h"
#include "zip/messages.h"
#include "zip/zipio.h"
#include "zip/zipwriter.h"

namespace zip {
namespace {

using detail::quoted;

// The finished file as a fresh read finds it, cut into the same chunks as the follower's.
struct FreshRead {
    std::uint64_t size = 0;
    detail::FileIdentity identity;
    std::vector<std::uint32_t> chunkCrcs;
    std::string error;
};

FreshRead readAfresh(const std::string& nativeFile, const std::string& file, std::size_t chunk) {
    constexpr std::size_t kPiece = 256 * 1024;
    FreshRead f;
    try {
        detail::InputFile in(nativeFile, file);
        f.identity = in.identity();
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
        std::uint32_t crc = 0;
        std::size_t inChunk = 0;
        for (;;) {
            const std::size_t want = std::min(kPiece, chunk - inChunk);
            const std::size_t got = in.read(buffer.get(), want);
            crc = detail::crc32Update(crc, buffer.get(), got);
            inChunk += got;
            f.size += got;
            if (inChunk == chunk) {
                f.chunkCrcs.push_back(crc);
                crc = 0;
                inChunk = 0;
            }
            if (got < want) break;
        }
        f.chunkCrcs.push_back(crc);  // the last chunk, short or empty
    } catch (const std::bad_alloc&) {
        f.error = "out of memory";
    } catch (const std::exception& e) {
        f.error = e.what();
    }
    return f;
}

// Thrown from the check before the rename: the finished file is not what was compressed.
struct FollowedDataUnusable {
    std::string reason;
};

} // namespace

struct FollowingWriter::State {
    State(const std::string& archive_, const std::string& file_, const std::string& entry_, std::uint64_t sizeHint_,
          const Options& options_, std::chrono::milliseconds poll_)
        : archive(archive_), file(file_), entry(entry_), sizeHint(sizeHint_), options(options_), poll(poll_),
          chunk(detail::chunkSize(options_)) {}
    ~State() {
        stop();
        if (thread.joinable()) thread.join();
    }

    void follow() noexcept;
    std::string differenceFrom(const FreshRead& fresh) const;
    // Waits a poll interval, or less when told to finish or stop; false when told to stop.
    bool pause() {
        std::unique_lock lock(m);
        if (!stopping && !finishing) wake.wait_for(lock, poll);
        return !stopping;
    }
    void tell(bool State::*flag) {
        {
            std::lock_guard lock(m);
            this->*flag = true;
        }
        wake.notify_all();
    }
    void stop() { tell(&State::stopping); }
    bool finishingNow() {
        std::lock_guard lock(m);
        return finishing;
    }
    bool stoppingNow() {
        std::lock_guard lock(m);
        return stopping;
    }

    const std::string archive, file, entry;
    const std::uint64_t sizeHint;
    const Options options;
    const std::chrono::milliseconds poll;
    const std::size_t chunk;

    std::mutex m;
    std::condition_variable wake;
    bool finishing = false, stopping = false;  // guarded by m

    // The follower's results, read only once it has been joined.
    std::unique_ptr<detail::OutputFile> out;
    detail::LocalHeader header;
    detail::EntryData data;
    std::vector<std::uint32_t> chunkCrcs;
    std::vector<detail::StreamPoint> points;
    detail::FileIdentity identity;
    std::string problem;  // why the followed data cannot make the archive; empty when it can

    std::thread thread;
    bool ended = false;  // finish() or abort() has run
};

// Why the finished file, as read afresh, is not what the follower compressed; empty when it is.
std::string FollowingWriter::State::differenceFrom(const FreshRead& fresh) const {
    if (!fresh.error.empty()) return "the finished file could not be read again: " + fresh.error;
    if (!(fresh.identity == identity)) return "the file was replaced while it was being written";
    if (fresh.size != data.size)
        return "the finished file has " + std::to_string(fresh.size) + " bytes, " + std::to_string(data.size) +
               " were compressed";
    if (fresh.chunkCrcs != chunkCrcs) {
        std::size_t i = 0;
        while (i < fresh.chunkCrcs.size() && i < chunkCrcs.size() && fresh.chunkCrcs[i] == chunkCrcs[i]) ++i;
        return "bytes from " + std::to_string(i * chunk) + " on changed after they were compressed";
    }
    return {};
}

void FollowingWriter::State::follow() noexcept {
    try {
        if (entry.empty() || entry.size() > 0xFFFF) {
            problem = "the entry name is empty or too long";
            return;
        }
        // The writer creates the file when it starts writing; until then there is nothing to read.
        const std::string nativeFile = platform::nativePath(file);
        std::unique_ptr<detail::InputFile> in;
        for (;;) {
            const bool finished = finishingNow();
            in = detail::InputFile::openIfExists(nativeFile, file);
            if (in) break;
            if (finished) {
                problem = "the file was not there when its writer finished";
                return;
            }
            if (!pause()) return;
        }
        identity = in->identity();

        // The file's size is known only at the end; the header's layout is settled now, from the
        // hint with room to spare (a backup can outgrow its database a little). A wrong guess
        // costs a second compression at the end, never a wrong header.
        const unsigned threads = detail::threadCount(options);
        out = std::make_unique<detail::OutputFile>(platform::nativePath(archive), archive);
        header = detail::writeLocalHeader(*out, entry, detail::needsZip64(sizeHint + sizeHint / 8, chunk, entry.size()));

        detail::ChunkPipeline pipe(*out, file, threads, 2 * threads, chunk, /*keepChunkCrcs=*/true);
        for (bool last = false; !last;) {
            if (stoppingNow()) return;
            unsigned char* buffer = pipe.next();
            std::size_t length = 0;
            for (;;) {
                // Read after looking at the flag: an end of file seen once the writer has finished
                // is the file's final end.
                const bool finished = finishingNow();
                length += in->read(buffer + length, chunk - length);
                if (length == chunk) break;
                if (finished) {
                    last = true;  // short or empty: it ends the stream
                    break;
                }
                if (!pause()) return;
            }
            pipe.submit(length, last);
        }
        pipe.finish();
        data = pipe.data();
        chunkCrcs = pipe.chunkCrcs();
        points = pipe.points();
    } catch (const std::bad_alloc&) {
        problem = "out of memory";
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) out.reset();  // its disk space is not held until the end
}

FollowingWriter::FollowingWriter(const std::string& archive, const std::string& file, const std::string& entryName,
                                 std::uint64_t sizeHint, const Options& options, std::chrono::milliseconds poll)
    : state_(std::make_unique<State>(archive, file, entryName, sizeHint, options, poll)) {
    try {
        state_->thread = std::thread([s = state_.get()] { s->follow(); });
    } catch (const std::system_error& e) {
        throw Error(messages::kCannotCompress + quoted(file) + ": " + e.what(), e.code().value());
    }
}

FollowingWriter::~FollowingWriter() { abort(); }

void FollowingWriter::abort() noexcept {
    State& s = *state_;
    if (s.ended) return;
    s.ended = true;
    s.stop();
    s.thread.join();
    s.out.reset();  // removes the temporary file
}

FollowingWriter::Result FollowingWriter::finish() {
    State& s = *state_;
    if (s.ended) throw Error(messages::kCannotWriteArchive + quoted(s.archive) + ": " + messages::kAlreadyEnded);
    s.ended = true;
    s.tell(&State::finishing);

    // Read the finished file afresh: the archive must hold exactly these bytes. It runs beside the
    // follower's last chunks, then beside the archive's read-back. Chunk CRCs rather than one over
    // the whole file: each chunk's bytes are checked on their own, at no extra cost.
    const std::string nativeFile = platform::nativePath(s.file);
    std::future<FreshRead> fresh;
    try {
        fresh = std::async(std::launch::async, readAfresh, nativeFile, s.file, s.chunk);
    } catch (const std::system_error&) {  // no thread: here and now
        std::promise<FreshRead> now;
        now.set_value(readAfresh(nativeFile, s.file, s.chunk));
        fresh = now.get_future();
    }
    s.thread.join();

    std::string reason = s.problem;
    if (reason.empty() && !detail::fits(s.header, s.data)) reason = "its size needs the ZIP64 layout";
    platform::LocalTime modified;
    if (reason.empty()) {
        try {
            modified = platform::lastWriteTime(s.file);  // the writer's last write is now known
        } catch (const platform::Error& e) {
            reason = std::string("its time could not be read: ") + e.what();
        }
    }
    if (reason.empty()) {
        // Before the rename, and after the read-back (if any) has run: the finished file must be what
        // was compressed, or the archive is made again from it, whatever the read-back found.
        const auto readBack = detail::readBackCheck(s.options, s.archive, s.entry, s.data, s.file, std::move(s.points));
        auto check = [&](const std::string& nativeTemp) {
            std::exception_ptr readBackFailure;
            if (readBack) {
                try {
                    readBack(nativeTemp);
                } catch (...) {
                    readBackFailure = std::current_exception();
                }
            }
            const std::string changed = s.differenceFrom(fresh.get());
            if (!changed.empty()) throw FollowedDataUnusable{changed};
            if (readBackFailure) std::rethrow_exception(readBackFailure);
        };
        try {
            detail::writeTrailer(*s.out, s.header, s.data, detail::dosTime(modified), s.archive);
            s.out->commit(check);
            s.out.reset();
            return {};
        } catch (const FollowedDataUnusable& u) {
            reason = u.reason;
        } catch (const std::bad_alloc&) {
            s.out.reset();
            throw Error(messages::kCannotWriteArchive + quoted(s.archive) + ": " + messages::kOutOfMemory);
        } catch (...) {
            s.out.reset();  // the temporary file goes before the caller shows the failure
            throw;
        }
    }

    s.out.reset();  // the temporary file goes before the archive is made again
    writeSingleEntry(s.archive, s.file, s.entry, s.options);
    return {true, reason};
}

} // namespace zip

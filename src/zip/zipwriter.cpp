/*
 * Deflates one file into a zip archive with a single entry. writeSingleEntry checks the name,
 * opens the input, takes its time stamp and creates the output. writeEntry then sends the header,
 * the deflated chunks and the trailer to that output in this order. What it returns feeds the
 * read-back check, and commit comes last, so an exception at any earlier step leaves the output
 * uncommitted.
 */
#include "zip/zipwriter.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "zip/deflate.h"
#include "zip/messages.h"
#include "zip/zipio.h"

namespace zip {
namespace {

using detail::quoted;

struct Written {
    detail::EntryData data;
    std::vector<detail::StreamPoint> points;
};

Written writeEntry(detail::InputFile& in, detail::OutputFile& out, const std::string& file,
                const std::string& archive, const std::string& entry, const detail::DosTime& when,
                const Options& options) {
    const std::uint64_t size = in.size();
    const std::size_t chunk = detail::chunkSize(options);
    const unsigned threads = detail::threadCount(options);
    // Rounds up: with 1 MiB chunks, 2.5 MiB gives 3 and exactly 2 MiB gives 2. An empty file still
    // gives 1, so the loop submits a zero-length chunk marked as last.
    const std::uint64_t chunks = std::max<std::uint64_t>(1, (size + chunk - 1) / chunk);

    // The header goes out before anything is deflated, so the ZIP64 choice has to rest on the
    // input's size.
    const detail::LocalHeader header = detail::writeLocalHeader(out, entry, detail::needsZip64(size, chunk, entry.size()));

    // This thread reads chunks in order; the pipeline writes the deflated ones in order. At most
    // 2 x threads chunks are in flight, so memory stays flat whatever the file's size.
    detail::ChunkPipeline pipe(out, file, static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks)),
                               static_cast<std::size_t>(std::min<std::uint64_t>(2 * threads, chunks)),
                               static_cast<std::size_t>(std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(size, 1))));
    auto changed = [&] { return Error(messages::kChangedWhileCompressed + quoted(file)); };

    std::uint64_t read = 0;
    for (std::uint64_t i = 0; i < chunks; ++i) {
        unsigned char* buffer = pipe.next();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - read));
        // A short read means the file has shrunk since its size was taken.
        if (in.read(buffer, want) != want) throw changed();
        read += want;
        const bool last = i + 1 == chunks;
        if (last) {
            // One more byte past the expected size means the file has grown. Probing before the
            // last submit stops the run before the stream is ended.
            unsigned char probe;
            if (in.read(&probe, 1) != 0) throw changed();
        }
        pipe.submit(want, last);
    }
    pipe.finish();

    detail::writeTrailer(out, header, pipe.data(), when, archive);
    return {pipe.data(), pipe.points()};
}

} // namespace

void writeSingleEntry(const std::string& archive, const std::string& file, const std::string& entryName,
                        const Options& options) {
    // The zip format stores the name's length in 16 bits, counted in bytes rather than characters.
    if (entryName.empty() || entryName.size() > 0xFFFF)
        throw Error(messages::kCannotWriteArchive + quoted(archive) + ": " + messages::kBadEntryName);
    try {
        // The input first: a missing backup file must not leave even a temporary file behind.
        detail::InputFile in(platform::nativePath(file), file);
        platform::LocalTime modified;
        try {
            modified = platform::lastWriteTime(file);
        } catch (const platform::Error& e) {
            // Same type and code as the caught error; only the message gains the file's name.
            throw Error(messages::kCannotCompress + quoted(file) + ": " + e.what(), e.code());
        }
        detail::OutputFile out(platform::nativePath(archive), archive);
        Written written = writeEntry(in, out, file, archive, entryName, detail::dosTime(modified), options);
        out.commit(detail::readBackCheck(options, archive, entryName, written.data, file, std::move(written.points)));
    } catch (const std::bad_alloc&) {
        throw Error(messages::kCannotWriteArchive + quoted(archive) + ": " + messages::kOutOfMemory);
    } catch (const std::system_error& e) {  // no thread could be started
        throw Error(messages::kCannotWriteArchive + quoted(archive) + ": " + e.what(), e.code().value());
    }
}

} // namespace zip

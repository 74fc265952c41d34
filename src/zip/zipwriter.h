#pragma once
// Writes a zip archive holding one file, deflated at zlib's default level with a shorter match
// search (deflate.cpp).
// The archive is written under a temporary name in the same folder, flushed, read back from disk
// when the options ask for it, then renamed into place (and the folder flushed), so no file
// carries the archive's name unless it is whole.
// Memory stays bounded by threads x chunk size whatever the size of the file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"

namespace zip {

using Error = platform::Error;

struct Options {
    unsigned threads = 0;             // 0: one per core
    std::size_t chunk = 1u << 20;     // bytes of input per independently deflated chunk
    // Before the rename, read the written archive back from disk, inflate its entry and check it
    // against its headers and what was written (verifyArchive, verify.h); a failure throws and
    // leaves nothing under the archive's name.
    bool readBack = false;
};

// archive and file are program paths (Windows form or native); entryName is UTF-8 and is stored
// with the UTF-8 flag. The entry's time is the file's last-write time. A file of the archive's
// name is replaced. Throws zip::Error with a readable message; on failure nothing is left under
// the archive's name (an older archive of that name stays as it was).
void writeSingleEntry(const std::string& archive, const std::string& file,
                        const std::string& entryName, const Options& options = {});

// Compresses a file that another party (the Firebird service) is still writing, chunk by chunk as
// it grows, so the deflate work overlaps the writer's. Start it before the writer starts, then call
// finish() once the writer has succeeded, or abort() (or just destroy it) when it has failed.
//
// The file must be written front to back. Whatever the writer does, the archive is never wrong:
// finish() reads the finished file afresh and compares it with what was compressed (the length, the
// file's identity, and the CRC-32 of every chunk); on any difference, and whenever following could
// not complete (a read error, the file replaced, a size past the ZIP64 layout chosen up front), it
// compresses the finished file again the ordinary way (writeSingleEntry).
//
// While following, a temporary file (the archive's name + ".tmp-XXXXXX", never "*.zip") is in the
// archive's folder from the moment the file appears; nothing ever carries the archive's name
// unless it is whole. Memory stays bounded by threads x chunk size whatever the file's size (plus
// the two lists of chunk CRCs compared at the end: 8 bytes a chunk).
class FollowingWriter {
public:
    // The same names as writeSingleEntry. sizeHint is what the file is expected to reach (the
    // database's size for its backup): it decides whether the entry's header is laid out for ZIP64
    // before the size is known. Nothing about the files is looked at here: a folder or file that
    // is not there yet is no error. Throws zip::Error only when the thread cannot be started.
    FollowingWriter(const std::string& archive, const std::string& file, const std::string& entryName,
                    std::uint64_t sizeHint, const Options& options = {},
                    std::chrono::milliseconds poll = std::chrono::milliseconds(5));
    // Aborts unless finish() ran.
    ~FollowingWriter();
    FollowingWriter(const FollowingWriter&) = delete;
    FollowingWriter& operator=(const FollowingWriter&) = delete;

    struct Result {
        bool recompressed = false;  // the followed data could not be used
        std::string reason;         // why not
    };
    // The file is finished: compresses its rest and puts the archive in place, as writeSingleEntry
    // would (the same errors, the same guarantees). Call it once.
    Result finish();
    // The writer failed: stops the threads and removes the temporary file. Never throws.
    void abort() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zip

#pragma once
// File access for the zip library: the input read in large sequential pieces, the archive written
// through a buffer into a temporary file beside it that only commit() puts in place, and the file
// an entry is unpacked into. Native paths in; messages name the paths the caller knows (the
// display names).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The owner of an open file is the platform's own; only its type is chosen here.
#ifdef _WIN32
#include "platform/win_handles.h"
#else
#include "platform/posix_handles.h"
#endif

namespace zip::detail {

#ifdef _WIN32
using FileOwner = platform::win::Handle;
#else
using FileOwner = platform::posix::Fd;
#endif

// Which file an open handle reads: the same path may name another file later.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A seam for tests: the folder flush after the rename fails with this error (0: it does not).
void setFolderFlushFailure(int error) noexcept;

// A seam for tests: called with the temporary file's native path once every byte is written (on
// Windows, flushed and closed as well), before it is read back and renamed (to damage it as a disk
// might). Empty: none.
using AfterWriteHook = std::function<void(const std::string& nativeTemp)>;
void setAfterWriteHook(AfterWriteHook hook);

class InputFile {
public:
    // Throws zip::Error when the file cannot be opened or is not a regular file.
    InputFile(const std::string& nativePath, const std::string& displayName);
    // The same, but null when the file does not exist (yet).
    static std::unique_ptr<InputFile> openIfExists(const std::string& nativePath, const std::string& displayName);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const { return size_; }  // when it was opened
    FileIdentity identity() const { return identity_; }
    // Reads up to n bytes; fewer only at the end of the file (for a file that is still growing,
    // its end at that moment: a later read goes on from there). Throws zip::Error on a read error.
    std::size_t read(unsigned char* buffer, std::size_t n);
    // Reads up to n bytes from offset, fewer only at the end of the file; the position read() goes
    // on from is left alone, and threads may read different places of one file side by side.
    // Throws zip::Error on a read error.
    std::size_t readAt(std::uint64_t offset, unsigned char* buffer, std::size_t n) const;

private:
    // With allowMissing, a file that does not exist leaves the handle closed instead of throwing.
    InputFile(const std::string& nativePath, const std::string& displayName, bool allowMissing);

    FileOwner fd_;
    FileIdentity identity_;
    std::uint64_t size_ = 0;
    std::string name_;
};

class OutputFile {
public:
    // Creates the temporary file in the archive's folder. Throws zip::Error.
    OutputFile(const std::string& nativeArchive, const std::string& displayName);
    // Removes the temporary file unless commit() succeeded. Never throws.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t n);
    // Overwrites bytes already written (the local header's CRC and sizes).
    void writeAt(std::uint64_t offset, const void* data, std::size_t n);
    std::uint64_t offset() const { return offset_; }
    // What commit() runs on the written file, under its temporary name, before the rename: it
    // throws to keep the file from the archive's name.
    using Check = std::function<void(const std::string& nativeTemp)>;
    // Flushes to disk and runs the check (if any; side by side where the platform allows), closes,
    // renames over the archive's name and flushes the folder.
    void commit(const Check& check = {});

private:
    void flush();
    void writeAll(const unsigned char* data, std::size_t n);
    [[noreturn]] void fail(const std::string& what, int error) const;

    FileOwner fd_;
    std::string archive_, temp_, dir_, name_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t offset_ = 0;
    bool committed_ = false;
};

// The file an entry is unpacked into, written front to back. It is made beforehand for its owner
// only (platform::createPrivateFile, which refuses whatever stands under its name) and opened here,
// never through a link; it is removed again unless close() succeeded, also when it cannot be
// opened. Throws zip::Error naming displayName.
class TargetFile {
public:
    TargetFile(const std::string& nativePath, const std::string& displayName);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    void write(const unsigned char* data, std::size_t n);
    // Closes it, keeping it; a late write error shows here.
    void close();

private:
    FileOwner fd_;
    std::string path_, name_;
    bool closed_ = false;
};

} // namespace zip::detail

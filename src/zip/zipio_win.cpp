/*
 * Implements the library's file access on Win32 handles: reading input, building an archive under
 * a temporary name, and filling the file an entry is unpacked into. Archive bytes gather in a 64
 * KiB buffer that goes to disk when the next piece does not fit, before a patch of earlier bytes,
 * and at commit. Commit closes the handle before the rename, so it has to be the last call on an
 * archive. Until an output is marked finished, its destructor deletes the file. Failed system
 * calls are thrown with their Windows error code and the display name.
 */
#include "zip/zipio.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "zip/messages.h"
#include "zip/zipwriter.h"

namespace zip::detail {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

using platform::win::throwLastError;
using platform::win::widen;

} // namespace

// ---------------------------------------------------------------------------------------------

InputFile::InputFile(const std::string& nativePath, const std::string& displayName)
    : InputFile(nativePath, displayName, false) {}

std::unique_ptr<InputFile> InputFile::openIfExists(const std::string& nativePath, const std::string& displayName) {
    // The three-argument constructor is private, which std::make_unique could not reach, hence the
    // plain new. Only a missing file or folder gives null; any other failure throws from the
    // constructor.
    std::unique_ptr<InputFile> f(new InputFile(nativePath, displayName, true));
    if (!f->fd_) f.reset();
    return f;
}

InputFile::InputFile(const std::string& nativePath, const std::string& displayName, bool allowMissing)
    : name_(displayName) {
    // The service is still writing the file, and may delete it when it fails: every sharing. A
    // folder opens too (backup semantics), so that it is refused below for what it is.
    fd_.reset(::CreateFileW(widen(nativePath).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!fd_) {
        // Taken before anything else runs, because building the message could change the thread's
        // last error.
        const DWORD error = ::GetLastError();
        // Returns with fd_ empty, which openIfExists turns into null. A missing parent folder
        // counts as a missing file.
        if (allowMissing && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return;
        throwLastError(messages::kCannotOpen + quoted(name_), error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(fd_.get(), &info)) throwLastError(messages::kCannotRead + quoted(name_));
    // The attribute catches folders; the type check catches what is not on a disk, such as pipes
    // and consoles.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(fd_.get()) != FILE_TYPE_DISK)
        throw Error(messages::kNotRegularFile + quoted(name_));
    // Windows gives the size in two 32-bit halves: high 1 and low 5 make 4,294,967,301 bytes.
    size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity_ = {info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::size_t InputFile::read(unsigned char* buffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        // ReadFile counts in 32 bits, so a larger request is split into pieces of at most 1 GiB
        // and the loop adds them up.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
        DWORD r = 0;
        if (!::ReadFile(fd_.get(), buffer + got, want, &r, nullptr))
            throwLastError(messages::kCannotRead + quoted(name_));
        if (r == 0) break;
        got += r;
    }
    return got;
}

std::size_t InputFile::readAt(std::uint64_t offset, unsigned char* buffer, std::size_t n) const {
    std::size_t got = 0;
    while (got < n) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
        const std::uint64_t at = offset + got;
        OVERLAPPED position{};
        // The offset travels with the call, split into halves, and is recomputed from got on each
        // pass, so a short read continues where it stopped.
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD r = 0;
        if (!::ReadFile(fd_.get(), buffer + got, want, &r, &position)) {
            const DWORD error = ::GetLastError();
            // With an explicit offset, reading at or past the end fails with this code instead of
            // succeeding with zero bytes; both end the loop normally.
            if (error == ERROR_HANDLE_EOF) break;
            throwLastError(messages::kCannotRead + quoted(name_), error);
        }
        if (r == 0) break;
        got += r;
    }
    return got;
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile(const std::string& nativeArchive, const std::string& displayName)
    : archive_(nativeArchive), dir_(platform::win::folderOf(nativeArchive)), name_(displayName),
      buffer_(new unsigned char[kBufferSize]) {
    // The archive holds every customer record: the running user's alone, as the backup file is.
    const auto descriptor = platform::win::privateSecurityDescriptor();
    // Holds only a pointer to the descriptor, which must therefore outlive the loop below. FALSE
    // keeps child processes from inheriting the handle.
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    // Starts as "exists" so that the loop is entered. CREATE_NEW never opens an existing file, so
    // a name clash draws a new suffix, up to 100 times; any other error ends the loop at once.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        temp_ = archive_ + ".tmp-" + platform::win::randomSuffix();
        fd_.reset(::CreateFileW(widen(temp_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &security,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        error = fd_ ? 0 : ::GetLastError();
    }
    if (!fd_) {
        temp_.clear();
        fail(messages::kCannotCreateArchive, static_cast<int>(error));
    }
}

OutputFile::~OutputFile() {
    // Closed first, so that the deletion is not left pending on our own open handle.
    fd_.reset();
    if (!committed_ && !temp_.empty()) {
        // Widening the path allocates and may throw, which must not leave a destructor.
        try {
            ::DeleteFileW(widen(temp_).c_str());
        } catch (...) {
        }
    }
}

void OutputFile::fail(const std::string& what, int error) const {
    throwLastError(what + quoted(name_), static_cast<DWORD>(error));
}

void OutputFile::writeAll(const unsigned char* data, std::size_t n) {
    if (const DWORD error = platform::win::writeAll(fd_.get(), data, n))
        fail(messages::kCannotWriteArchive, static_cast<int>(error));
}

void OutputFile::flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    // Emptied before the write, so a failed write is not repeated by a later flush.
    used_ = 0;
    writeAll(buffer_.get(), n);
}

void OutputFile::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    offset_ += n;
    // With 65,000 bytes waiting, 1,000 more exceed 65,536: the 65,000 are written out and the
    // 1,000 start the buffer anew. A piece that fills it exactly is still copied and stays until
    // the next flush.
    if (used_ + n <= kBufferSize) {
        std::memcpy(buffer_.get() + used_, p, n);
        used_ += n;
        return;
    }
    flush();
    if (n >= kBufferSize) {
        writeAll(p, n);  // a deflated chunk: no point copying it
    } else {
        std::memcpy(buffer_.get(), p, n);
        used_ = n;
    }
}

void OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t n) {
    // Puts waiting bytes in the file first: the range to overwrite may still be among them, and
    // the file's end then equals offset_, where the position is set back below.
    flush();
    if (const DWORD error = platform::win::writeAllAt(fd_.get(), data, n, offset))
        fail(messages::kCannotWriteArchive, static_cast<int>(error));
    // A positioned write moves a synchronous handle's position too; later writes go on at the end.
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(offset_);
    if (!::SetFilePointerEx(fd_.get(), end, nullptr, FILE_BEGIN))
        fail(messages::kCannotWriteArchive, static_cast<int>(::GetLastError()));
}

namespace {
AfterWriteHook afterWriteHook;
} // namespace

void setAfterWriteHook(AfterWriteHook hook) { afterWriteHook = std::move(hook); }

void OutputFile::commit(const Check& check) {
    flush();
    if (!::FlushFileBuffers(fd_.get())) fail(messages::kCannotWriteArchive, static_cast<int>(::GetLastError()));
    // release() gives up ownership before the close, so the destructor does not close the handle a
    // second time.
    if (!::CloseHandle(fd_.release())) fail(messages::kCannotWriteArchive, static_cast<int>(::GetLastError()));
    if (afterWriteHook) afterWriteHook(temp_);
    if (check) check(temp_);  // a failure leaves the temporary file to the destructor
    // Write-through: the rename is on disk when the call returns, so no folder needs flushing.
    if (!::MoveFileExW(widen(temp_).c_str(), widen(archive_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(messages::kCannotPutArchiveInPlace, static_cast<int>(::GetLastError()));
    // Set only after the move; a throw from any earlier step leaves it false.
    committed_ = true;
}

// Windows flushes the file itself before the move; there is no folder flush to fail.
void setFolderFlushFailure(int) noexcept {}

// ---------------------------------------------------------------------------------------------

TargetFile::TargetFile(const std::string& nativePath, const std::string& displayName)
    : path_(nativePath), name_(displayName) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link that took the file's place is never followed.
    fd_.reset(::CreateFileW(widen(path_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!fd_) {
        // Saved before the deletion, which would overwrite it. The deletion is done here because a
        // constructor that throws gets no destructor call.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(widen(path_).c_str());
        throwLastError(messages::kCannotWriteTarget + quoted(name_), error);
    }
}

TargetFile::~TargetFile() {
    fd_.reset();
    if (!closed_) {
        try {
            ::DeleteFileW(widen(path_).c_str());
        } catch (...) {
        }
    }
}

void TargetFile::write(const unsigned char* data, std::size_t n) {
    if (const DWORD error = platform::win::writeAll(fd_.get(), data, n))
        throwLastError(messages::kCannotWriteTarget + quoted(name_), error);
}

void TargetFile::close() {
    if (!::CloseHandle(fd_.release())) throwLastError(messages::kCannotWriteTarget + quoted(name_));
    // Reached only when the close succeeded; otherwise the destructor still removes the file.
    closed_ = true;
}

} // namespace zip::detail

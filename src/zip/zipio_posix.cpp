#include "zip/zipio.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "zip/messages.h"
#include "zip/zipwriter.h"

namespace zip::detail {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

using platform::posix::throwErrno;

// Six letters or digits; the name must not end in ".zip" so archive sweeps never take it.
std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: time and pid are enough, O_EXCL settles any clash.
        auto seed = static_cast<unsigned long long>(::getpid()) * 2654435761u ^
                    static_cast<unsigned long long>(::time(nullptr));
        for (auto& b : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------

InputFile::InputFile(const std::string& nativePath, const std::string& displayName)
    : InputFile(nativePath, displayName, false) {}

std::unique_ptr<InputFile> InputFile::openIfExists(const std::string& nativePath, const std::string& displayName) {
    std::unique_ptr<InputFile> f(new InputFile(nativePath, displayName, true));
    if (!f->fd_) f.reset();
    return f;
}

InputFile::InputFile(const std::string& nativePath, const std::string& displayName, bool allowMissing)
    : name_(displayName) {
    // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below anyway.
    fd_.reset(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_ && errno == ENOENT && allowMissing) return;
    if (!fd_) throwErrno(messages::kCannotOpen + quoted(name_));
    struct stat st {};
    platform::posix::checkPosix(::fstat(fd_.get(), &st), messages::kCannotRead + quoted(name_));
    if (!S_ISREG(st.st_mode)) throw Error(messages::kNotRegularFile + quoted(name_));
    size_ = static_cast<std::uint64_t>(st.st_size);
    identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t InputFile::read(unsigned char* buffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd_.get(), buffer + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            throwErrno(messages::kCannotRead + quoted(name_));
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

std::size_t InputFile::readAt(std::uint64_t offset, unsigned char* buffer, std::size_t n) const {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_.get(), buffer + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            throwErrno(messages::kCannotRead + quoted(name_));
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile(const std::string& nativeArchive, const std::string& displayName)
    : archive_(nativeArchive), dir_(platform::posix::folderOf(nativeArchive)), name_(displayName),
      buffer_(new unsigned char[kBufferSize]) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temp_ = archive_ + ".tmp-" + randomSuffix();
        fd_.reset(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));  // it holds every customer record
        error = fd_ ? 0 : errno;
    }
    if (!fd_) {
        temp_.clear();
        fail(messages::kCannotCreateArchive, error);
    }
}

OutputFile::~OutputFile() {
    fd_.reset();
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::fail(const std::string& what, int error) const { throwErrno(what + quoted(name_), error); }

void OutputFile::writeAll(const unsigned char* data, std::size_t n) {
    if (const int error = platform::posix::writeAll(fd_.get(), data, n)) fail(messages::kCannotWriteArchive, error);
}

void OutputFile::flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    writeAll(buffer_.get(), n);
}

void OutputFile::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    offset_ += n;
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
    flush();
    if (const int error = platform::posix::writeAllAt(fd_.get(), data, n, offset))
        fail(messages::kCannotWriteArchive, error);
}

namespace {
int folderFlushFailure = 0;
AfterWriteHook afterWriteHook;
} // namespace

void setFolderFlushFailure(int error) noexcept { folderFlushFailure = error; }
void setAfterWriteHook(AfterWriteHook hook) { afterWriteHook = std::move(hook); }

void OutputFile::commit(const Check& check) {
    flush();
    if (afterWriteHook) afterWriteHook(temp_);
    // Every byte is the system's now. The flush to disk is the disk's work and the read-back the
    // processors': side by side (both see the same bytes), and the rename waits for both.
    int syncError = 0;
    std::thread sync;
    if (check) {
        try {
            sync = std::thread([this, &syncError] { syncError = ::fsync(fd_.get()) == 0 ? 0 : errno; });
        } catch (const std::system_error&) {  // no thread: one after the other
        }
    }
    if (!sync.joinable()) syncError = ::fsync(fd_.get()) == 0 ? 0 : errno;
    try {
        if (check) check(temp_);  // a failure leaves the temporary file to the destructor
    } catch (...) {
        if (sync.joinable()) sync.join();
        throw;
    }
    if (sync.joinable()) sync.join();
    if (syncError != 0) fail(messages::kCannotWriteArchive, syncError);
    if (!fd_.close()) fail(messages::kCannotWriteArchive, errno);
    if (::rename(temp_.c_str(), archive_.c_str()) != 0) fail(messages::kCannotPutArchiveInPlace, errno);
    committed_ = true;

    // The rename is durable only once the folder is flushed. A failure here is reported, so the
    // caller keeps its backup file, but the archive stays: the rename may have replaced an older
    // archive of the same name, and taking the new one back would leave neither.
    int error = platform::posix::syncFolder(dir_);
    if (folderFlushFailure != 0) error = folderFlushFailure;
    if (error != 0 && error != EINVAL && error != EROFS)  // EINVAL: the file system cannot sync folders
        fail(messages::kCannotFlushFolder, error);
}

// ---------------------------------------------------------------------------------------------

TargetFile::TargetFile(const std::string& nativePath, const std::string& displayName)
    : path_(nativePath), name_(displayName) {
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd_) {
        const int error = errno;
        ::unlink(path_.c_str());
        throwErrno(messages::kCannotWriteTarget + quoted(name_), error);
    }
}

TargetFile::~TargetFile() {
    fd_.reset();
    if (!closed_) ::unlink(path_.c_str());
}

void TargetFile::write(const unsigned char* data, std::size_t n) {
    if (const int error = platform::posix::writeAll(fd_.get(), data, n))
        throwErrno(messages::kCannotWriteTarget + quoted(name_), error);
}

void TargetFile::close() {
    if (!fd_.close()) throwErrno(messages::kCannotWriteTarget + quoted(name_));
    closed_ = true;
}

} // namespace zip::detail

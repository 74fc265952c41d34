#pragma once
// Windows handles in an owner, UTF-8 <-> UTF-16 at the API boundary, and the one way a failed
// Windows call becomes a platform::Error. For the Windows files of platform and zip and the Win32
// view; windows.h stays out of it (a HANDLE is a void*).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::win {

// Closes its handle once, on every path. Both null and INVALID_HANDLE_VALUE mean none, as the
// API returns either, depending on the call.
class Handle {
public:
    Handle() noexcept = default;
    explicit Handle(void* h) noexcept : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void* get() const noexcept { return h_; }
    explicit operator bool() const noexcept;
    void* release() noexcept {
        void* h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(void* h = nullptr) noexcept;

private:
    void* h_ = nullptr;
};

// A security descriptor (a PSECURITY_DESCRIPTOR) whose protected list grants the running user
// alone, for files that hold customer records: nothing of the folder's list is handed down.
// Throws platform::Error.
std::shared_ptr<void> privateSecurityDescriptor();

// UTF-8 -> UTF-16 for the W functions; throws platform::Error for text that is not UTF-8.
std::wstring widen(std::string_view utf8);
// UTF-16 -> UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string narrow(std::wstring_view utf16);

// GetLastError(), readable without windows.h.
unsigned long lastError() noexcept;
// The system's own text for a Windows error code, in UTF-8, without the trailing line break.
std::string systemMessage(unsigned long code);
// Throws platform::Error "<what>: <the system's text for code>" carrying code.
[[noreturn]] void throwLastError(const std::string& what, unsigned long code = lastError());

// Writes every byte (WriteFile takes at most 4 GiB a call). 0 when done, else the Windows error.
unsigned long writeAll(void* handle, const void* data, std::size_t size) noexcept;
// The same at a file offset, through an OVERLAPPED offset (the handle's own position moves).
unsigned long writeAllAt(void* handle, const void* data, std::size_t size, std::uint64_t offset) noexcept;

// The folder part of a path, with either separator: "." for a bare name; "c:\" for a file in a root.
std::string folderOf(const std::string& file);

// Opens a file or folder (backup semantics) for reading its attributes alone, following links, and
// sharing everything with its other users; no handle when it cannot.
Handle openForInfo(const std::wstring& path);

// Six letters or digits for a temporary name, different for every call in this process; CREATE_NEW
// settles a clash with another process's. Never ends in ".zip", so archive sweeps never take it.
std::string randomSuffix();

} // namespace platform::win

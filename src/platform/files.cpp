// What the file operations of both systems share.
#include "platform/copy_digest.h"
#include "platform/files.h"

#include "platform/error.h"
#include "platform/messages.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

void copyFileSnapshot(std::string_view src, std::string_view dst, int attempts) {
    const std::string from = nativePath(src);
    const std::string to = nativePath(dst);
    // A false result means another try, while an exception leaves the loop at once; with attempts
    // at 0 or below nothing is tried and the error below is thrown.
    for (int i = 0; i < attempts; ++i)
        if (detail::copySnapshotOnce(from, to)) return;
    throw Error(messages::kSourceKeptChanging + from);
}

std::string readSmallFile(std::string_view path, std::size_t limit) {
    // Going through u8string makes the bytes count as UTF-8 on Windows too, where a plain char
    // string would be read in the ANSI code page.
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    // The limit itself still passes: with a limit of 10, a file of 10 bytes is read and one of 11
    // gives an empty string.
    if (ec || size > limit) return {};
    std::ifstream in(p, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was really read: a file that shrank from 100 to 60 bytes after the
    // size was taken gives 60, and one that could not be opened gives none.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

} // namespace platform

namespace platform::detail {

namespace {
// Built on the first call, so it is ready whatever the order of static initialisation; the
// reference lets the setter and the caller share one hook.
std::function<void()>& snapshotCopiedHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void(const std::string&)>& durableCopyWrittenHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void setSnapshotCopiedHook(std::function<void()> hook) { snapshotCopiedHook() = std::move(hook); }
void setDurableCopyWrittenHook(std::function<void(const std::string&)> hook) {
    durableCopyWrittenHook() = std::move(hook);
}
void durableCopyWritten(const std::string& nativeTemp) {
    // Calling an empty std::function would throw bad_function_call, hence the test first.
    if (durableCopyWrittenHook()) durableCopyWrittenHook()(nativeTemp);
}

void snapshotCopied() {
    if (snapshotCopiedHook()) snapshotCopiedHook()();
}

} // namespace platform::detail

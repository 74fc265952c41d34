/*
 * Copies an archive into the folder worked out from the stored destination, and turns the result
 * into a log line. Failures travel back as text in the result instead of as exceptions, and the
 * copy is marked as made only after the copying call has returned.
 */
#include "backup/second_copy.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/texts.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace second_copy {

namespace {

// The u8string makes the path's bytes read as UTF-8 whatever the system's narrow encoding. A query
// that fails sets ec and yields false.
bool isFolder(const std::string& programPath) {
    const std::string native = platform::nativePath(programPath);
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(std::u8string(native.begin(), native.end())), ec);
}

} // namespace

SecondCopy copyArchive(const std::string& archive, const std::string& stored, platform::Clock& clock) noexcept {
    SecondCopy result;
    try {
        const std::string folder = second_destination::folderFor(stored);
        // When the path has no slash, npos + 1 wraps to 0 and the whole string is the name.
        result.copy = folder + archive.substr(archive.find_last_of("\\/") + 1);
        if (second_destination::isDrive(stored)) platform::createDir(folder);
        if (!isFolder(folder)) {
            result.reason = std::string(texts::kSecondFolderMissing) + folder;
        } else {
            platform::copyFileDurably(archive, result.copy);
            result.copied = true;
        }
    } catch (const std::exception& e) {
        result.reason = e.what();
    } catch (...) {
        result.reason = std::string(texts::kUnknownFailure);
    }
    // Kept in its own try so that a failing clock cannot turn a finished copy into a failed one.
    try {
        result.time = clock.now();
    } catch (...) {
    }
    return result;
}

std::string logLine(const SecondCopy& copy) {
    return copy.copied ? std::string(texts::kLogSecondCopied) : std::string(texts::kLogSecondCopyFailed) + copy.reason;
}

} // namespace second_copy

#include "backup/second_copy.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/texts.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace second_copy {

namespace {

std::filesystem::path fsPath(const std::string& programPath) {
    const std::string native = platform::nativePath(programPath);
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

bool isFolder(const std::string& programPath) {
    std::error_code ec;
    return std::filesystem::is_directory(fsPath(programPath), ec);
}

// Whether two files hold the same bytes; false when either cannot be read.
bool sameBytes(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const std::uintmax_t size = std::filesystem::file_size(fsPath(a), ea);
    if (ea || std::filesystem::file_size(fsPath(b), eb) != size || eb) return false;
    std::ifstream x(fsPath(a), std::ios::binary), y(fsPath(b), std::ios::binary);
    std::vector<char> bx(1 << 16), by(1 << 16);
    for (std::uintmax_t left = size; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, bx.size()));
        if (!x.read(bx.data(), n) || !y.read(by.data(), n)) return false;
        if (!std::equal(bx.begin(), bx.begin() + n, by.begin())) return false;
        left -= static_cast<std::uintmax_t>(n);
    }
    return static_cast<bool>(x) && static_cast<bool>(y);
}

} // namespace

SecondCopy copyArchive(const std::string& archive, const std::string& stored, platform::Clock& clock) noexcept {
    SecondCopy result;
    try {
        const std::string folder = second_destination::folderFor(stored);
        result.copy = folder + archive.substr(archive.find_last_of("\\/") + 1);
        if (second_destination::isDrive(stored)) platform::createDir(folder);
        const std::string backupFolder = archive.substr(0, archive.find_last_of("\\/") + 1);
        if (!isFolder(folder)) {
            result.reason = std::string(texts::kSecondFolderMissing) + folder;
        } else if (second_destination::sameFolder(folder, backupFolder)) {
            // A copy onto itself is no second copy.
            result.reason = std::string(texts::kSecondIsTheBackupFolder) + folder;
        } else if (platform::entryExists(result.copy)) {
            // Another PC's archive of the same minute (two PCs of a shop on one NAS folder), or
            // this one's copied before: a file of another's is never replaced.
            if (sameBytes(archive, result.copy))
                result.copied = true;
            else
                result.reason = std::string(texts::kSecondNameTaken) + result.copy;
        } else {
            platform::copyFileDurably(archive, result.copy, /*replace=*/false);
            result.copied = true;
        }
    } catch (const std::exception& e) {
        result.reason = e.what();
    } catch (...) {
        result.reason = std::string(texts::kUnknownFailure);
    }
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

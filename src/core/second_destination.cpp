#include "core/second_destination.h"

#include <filesystem>
#include <system_error>

#include "core/installation.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace second_destination {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
    return path;
}

std::filesystem::path fsPath(const std::string& native) { return std::filesystem::path(std::u8string(native.begin(), native.end())); }

} // namespace

bool isDrive(const std::string& stored) { return stored.size() == 1 && isAsciiLetter(stored[0]); }

std::string folderFor(const std::string& stored) {
    if (stored.empty() || (stored.size() == 1 && !isDrive(stored))) return {};
    if (isDrive(stored)) return std::string(1, upper(stored[0])) + std::string(names::kBackupFolderOnDrive);
    if (isSeparator(stored.back())) return stored;
    // A native path outside Windows keeps its own separator.
    const bool slashes = stored.find('/') != std::string::npos && stored.find('\\') == std::string::npos;
    return stored + (slashes ? "/" : "\\");
}

std::string storedFor(const std::string& chosen) {
    // "E:\", "E:/" or "E:"
    if (chosen.size() >= 2 && chosen.size() <= 3 && isAsciiLetter(chosen[0]) && chosen[1] == ':' &&
        (chosen.size() == 2 || isSeparator(chosen[2])))
        return std::string(1, upper(chosen[0]));
    const std::string folder = withoutTrailingSeparators(chosen);
    // The folder a drive letter stands for (outside Windows, an entry of the drive root, or where
    // it leads).
    std::error_code ec;
    const std::string native = platform::nativePath(folder);
    for (char letter : platform::driveLetters()) {
        const std::string driveRoot = std::string(1, letter) + ":\\";
        const std::string mapped = platform::nativePath(driveRoot);
        if (mapped == driveRoot) continue;  // Windows: a drive is its root, told above
        const std::string root = withoutTrailingSeparators(mapped);
        if (root == native || std::filesystem::equivalent(fsPath(root), fsPath(native), ec))
            return std::string(1, upper(letter));
    }
    return folder;
}

bool sameFolder(const std::string& a, const std::string& b) { return platform::sameEntry(a, b); }

} // namespace second_destination

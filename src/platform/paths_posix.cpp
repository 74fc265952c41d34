// Drives as folders under the drive root (see paths.h).
#include "platform/paths.h"

#include <dirent.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/messages.h"
#include "platform/posix_handles.h"

namespace platform {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Stops at one character, so "/" stays "/" instead of becoming empty.
std::string withoutTrailingSeparators(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The resolved form of a path, or empty when it cannot be resolved.
std::string realPath(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

bool isDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string driveRoot() {
    std::string root = env("VORUN_DRIVES");
    if (root.empty()) {
        // XDG asks to ignore a relative XDG_DATA_HOME.
        std::string data = env("XDG_DATA_HOME");
        if (data.empty() || data.front() != '/') {
            const std::string home = posix::homeDir();
            data = home + "/.local/share";
        }
        root = data + "/vorun-backup/drives";
    }
    // The setting may itself be in Windows form: with the empty root, "d:\data\" maps to
    // "/d/data/" and then loses its last separator.
    return withoutTrailingSeparators(detail::mapPath(root, ""));
}

std::string nativePath(std::string_view path) {
    // The same drive test as in mapPath, made here so that the environment is read only for paths
    // that need the root. With the root "/srv/drives", "C:\vorun\a.txt" becomes
    // "/srv/drives/c/vorun/a.txt".
    const bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    return detail::mapPath(path, hasDrive ? driveRoot() : std::string());
}

std::vector<char> driveLetters() {
    std::vector<char> letters;
    const std::string root = driveRoot();
    const posix::Dir dir(::opendir(root.c_str()));
    if (!dir) return letters;
    while (const dirent* e = ::readdir(dir.get())) {
        const char c = e->d_name[0];
        // Only one-letter lower-case names pass, which also drops "." and "..". A folder "C" is
        // skipped because mapPath lower-cases the letter and would never reach it.
        if (c < 'a' || c > 'z' || e->d_name[1] != '\0') continue;
        // stat follows a link, so a link to a mounted disk counts and a file named like a drive does not.
        if (isDir(root + "/" + e->d_name)) letters.push_back(c);
    }
    // readdir gives the entries in no fixed order.
    std::sort(letters.begin(), letters.end());
    return letters;
}

std::optional<char> currentDrive() {
    std::string cwd;
    {
        std::unique_ptr<char, decltype(&std::free)> c(::getcwd(nullptr, 0), &std::free);
        if (!c) return std::nullopt;
        // Both sides are compared in resolved form, since a drive may be a link while getcwd
        // reports the folder it leads to.
        cwd = realPath(c.get());
    }
    if (cwd.empty()) return std::nullopt;

    const std::string root = driveRoot();
    std::optional<char> best;
    std::size_t bestLength = 0;
    // Letters come sorted and only a longer folder replaces the best, so of two drives that
    // resolve to the same folder the first letter wins.
    for (char letter : driveLetters()) {
        const std::string folder = realPath(root + "/" + letter);
        if (folder.empty()) continue;
        // The character after the prefix must be a separator, or "/mnt/cd" would count as inside
        // "/mnt/c". A drive linked to "/" already ends in one.
        const bool inside = cwd == folder ||
                            (cwd.size() > folder.size() && cwd.compare(0, folder.size(), folder) == 0 &&
                             (folder.back() == '/' || cwd[folder.size()] == '/'));
        // When drives nest (a link into another drive), the innermost one holds the folder.
        if (inside && (!best || folder.size() > bestLength)) {
            best = letter;
            bestLength = folder.size();
        }
    }
    return best;
}

std::string executableDir() {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer is
    // treated as too long.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size())
        posix::throwErrno(messages::kNoProgramFolder, n < 0 ? errno : ENAMETOOLONG);
    buf.resize(static_cast<std::size_t>(n));
    return buf.substr(0, buf.rfind('/') + 1);
}

void useUtf8FileNames() noexcept {
    const auto utf8 = [] {
        const char* codeset = ::nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    };
    std::setlocale(LC_CTYPE, "");
    // The codeset is that of the locale just set, hence the order. Only LC_CTYPE changes, so
    // number and date formats keep their locale.
    if (!utf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace platform

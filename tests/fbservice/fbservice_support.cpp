/*
 * Finds installed shared libraries by trying a fixed list of folders in order, and uses that
 * lookup to link the Firebird client library under a name the caller chooses.
 */
#include "fbservice_support.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace fbtest {

std::string systemLibrary(const std::string& name) {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/lib64", "/usr/lib", "/lib"}) {
        const fs::path p = fs::path(dir) / name;
        // With an error_code, a folder that cannot be examined counts as a miss instead of
        // throwing.
        std::error_code ec;
        if (fs::exists(p, ec)) return p.string();
    }
    return {};
}

std::string linkClientLibraryAs(const std::string& linkPath) {
    const std::string client = systemLibrary("libfbclient.so.2");
    if (client.empty()) return {};
    fs::create_directories(fs::path(linkPath).parent_path());
    fs::create_symlink(client, linkPath);
    return linkPath;
}

} // namespace fbtest

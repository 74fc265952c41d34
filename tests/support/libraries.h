#pragma once
// Shared libraries of this machine as the dynamic loader finds them, so no tests assume the
// library folder of one architecture.
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

namespace testsupport {

// The file the loader takes for a library name such as "libz.so.1"; empty when it finds none.
inline std::string systemLibraryPath(const std::string& name) {
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    std::string path;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    ::dlclose(handle);
    return path;
}

// The Firebird client library, under the name the program loads by default.
inline std::string clientLibraryPath() { return systemLibraryPath("libfbclient.so.2"); }

// Makes linkPath (its folder created if needed) a symbolic link to the client library, as an
// installation's fbclient.dll would be; returns linkPath, or empty when the library is missing.
inline std::string linkClientLibraryAs(const std::string& linkPath) {
    const std::string client = clientLibraryPath();
    if (client.empty()) return {};
    std::filesystem::create_directories(std::filesystem::path(linkPath).parent_path());
    std::filesystem::create_symlink(client, linkPath);
    return linkPath;
}

} // namespace testsupport

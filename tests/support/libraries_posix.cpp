#include "support/libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

namespace testsupport {

std::string systemLibraryPath(const std::string& name) {
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    std::string path;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    ::dlclose(handle);
    return path;
}

std::string clientLibraryPath() { return systemLibraryPath("libfbclient.so.2"); }

std::string linkClientLibraryAs(const std::string& linkPath) {
    const std::string client = clientLibraryPath();
    if (client.empty()) return {};
    std::filesystem::create_directories(std::filesystem::path(linkPath).parent_path());
    std::filesystem::create_symlink(client, linkPath);
    return linkPath;
}

} // namespace testsupport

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

std::string libraryWithoutServicesApi() { return systemLibraryPath("libz.so.1"); }

std::string clientLibraryPath() {
    // Once a test has loaded the library through a link in its folder, the loader names it by
    // that link, which goes with the folder: the real file, found once per process.
    static const std::string path = [] {
        const std::string found = systemLibraryPath("libfbclient.so.2");
        std::error_code ec;
        const auto real = std::filesystem::canonical(found, ec);
        return found.empty() || ec ? found : real.string();
    }();
    return path;
}

std::string linkClientLibraryAs(const std::string& linkPath) {
    const std::string client = clientLibraryPath();
    if (client.empty()) return {};
    std::filesystem::create_directories(std::filesystem::path(linkPath).parent_path());
    std::filesystem::create_symlink(client, linkPath);
    return linkPath;
}

bool clientCodePageNames(const std::string&) { return true; }

} // namespace testsupport

// Shared libraries through dlopen.
#include "platform/library.h"

#include <dlfcn.h>

#include <string>

#include "platform/error.h"
#include "platform/messages.h"

namespace platform {

namespace {

class PosixLibrary final : public Library {
public:
    explicit PosixLibrary(void* handle) : handle_(handle) {}
    ~PosixLibrary() override { ::dlclose(handle_); }
    PosixLibrary(const PosixLibrary&) = delete;
    PosixLibrary& operator=(const PosixLibrary&) = delete;

    void* symbol(const char* name) const override { return ::dlsym(handle_, name); }

private:
    void* handle_;
};

} // namespace

std::unique_ptr<Library> loadLibrary(const std::string& nativeFile) {
    // dlopen("") would hand back the program itself; an empty name loads nothing.
    if (nativeFile.empty()) throw Error(messages::kLibraryWithoutName);
    ::dlerror();  // clear a stale message
    // RTLD_LOCAL: the client library's symbols stay out of the global namespace, so two versions
    // loaded one after the other do not resolve into each other.
    void* handle = ::dlopen(nativeFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw Error(why ? std::string(why) : messages::kCannotLoadLibrary + nativeFile);  // the loader's text names the file
    }
    return std::make_unique<PosixLibrary>(handle);
}

} // namespace platform

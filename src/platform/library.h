#pragma once
// A shared library loaded from exactly the file named (LoadLibraryW / dlopen).
#include <memory>
#include <string>

namespace platform {

class Library {
public:
    virtual ~Library() = default;
    // The entry point, or nullptr when the library has none of that name.
    virtual void* symbol(const char* name) const = 0;
};

// Throws platform::Error carrying the loader's own message when the file cannot be loaded.
// A name without a folder part goes through the system's library search.
std::unique_ptr<Library> loadLibrary(const std::string& nativeFile);

} // namespace platform

#pragma once
// Writes a zip archive holding one file, deflated at zlib's default level.
// The archive is written under a temporary name in the same folder, flushed, then renamed into
// place (and the folder flushed), so no file carries the archive's name unless it is whole.
// Memory stays bounded by threads x chunk size whatever the size of the file.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace zip {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    unsigned threads = 0;             // 0: one per core
    std::size_t chunk = 1u << 20;     // bytes of input per independently deflated chunk
};

// archive and file are program paths (Windows form or native); entry_name is UTF-8 and is stored
// with the UTF-8 flag. The entry's time is the file's last-write time. A file of the archive's
// name is replaced. Throws zip::Error with a readable message; on failure nothing is left under
// the archive's name (an older archive of that name stays as it was).
void write_single_entry(const std::string& archive, const std::string& file,
                        const std::string& entry_name, const Options& options = {});

} // namespace zip

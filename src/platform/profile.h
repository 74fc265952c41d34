#pragma once
// Private-profile (INI) file with the semantics that stored s.ini files rely on: section and key
// names trimmed and compared without regard to case, first match wins, a value quoted with the
// same quote at both ends loses the quotes on read, ';' starts a comment line. A write stores one
// key at once (replace in place, append to its section, append a missing section, create a missing
// file), ends lines in CRLF and replaces the file atomically. Reads accept CRLF, LF and CR and a
// UTF-8 or UTF-16LE byte-order mark; a UTF-16LE file stays UTF-16LE when written.
#include <string>
#include <string_view>

namespace platform {

class ProfileFile {
public:
    explicit ProfileFile(std::string path);  // program path

    const std::string& path() const noexcept { return path_; }
    bool exists() const noexcept;

    // The stored text, or def when the file, the section or the key is missing. Never throws.
    std::string read(std::string_view section, std::string_view key, std::string_view def) const;

    // Stores one key; throws platform::Error when the file cannot be written.
    void write(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string path_;
};

} // namespace platform

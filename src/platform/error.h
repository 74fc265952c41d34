#pragma once
// The one error type of the program's own layers (platform, zip, fbservice): a readable message
// (the system's, the library's or the server's own text, with what was being done) and the
// native code behind it (errno, a Windows error, a Firebird status code; 0 when there is none).
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, long code = 0) : std::runtime_error(message), code_(code) {}
    long code() const noexcept { return code_; }

private:
    long code_;
};

} // namespace platform

#pragma once
// A secret kept for the user who runs the program: sealed so that only that user, on this
// machine, can open it again (Windows: the data protection API, CryptProtectData, which ties it to
// the user's logon key). Where the system offers no such seal (Linux here) there is none: the
// callers keep nothing then.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether this system can seal secrets for the user.
bool canSealForUser();

// The sealed form of `secret` (binary), or none when the system cannot seal it.
std::optional<std::string> sealForUser(std::string_view secret);

// The secret back from its sealed form; none when it is not ours to open (another user's, another
// machine's, damaged) or the system cannot open it.
std::optional<std::string> openSealed(std::string_view sealed);

} // namespace platform

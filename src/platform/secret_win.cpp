#include "platform/secret.h"

#include <windows.h>
#include <dpapi.h>

#include <limits>

namespace platform {

namespace {

// Not a secret: it keeps another program's sealed data from being taken for ours.
constexpr char kPurpose[] = "vorun_backup service password";

DATA_BLOB blobOf(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The system's output, copied and given back (LocalFree), the copy of a secret wiped first.
std::string take(DATA_BLOB& out, bool wipe) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    if (wipe) ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return bytes;
}

} // namespace

bool canSealForUser() { return true; }

std::optional<std::string> sealForUser(std::string_view secret) {
    if (secret.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
    DATA_BLOB in = blobOf(secret), entropy = blobOf(kPurpose), out{};
    if (!::CryptProtectData(&in, L"vorun_backup", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return std::nullopt;
    return take(out, false);
}

std::optional<std::string> openSealed(std::string_view sealed) {
    if (sealed.empty() || sealed.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
    DATA_BLOB in = blobOf(sealed), entropy = blobOf(kPurpose), out{};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return std::nullopt;
    return take(out, true);
}

} // namespace platform

#include "platform/secret.h"

namespace platform {

// No per-user seal on this system: the service password stays in the environment (ISC_PASSWORD).
bool canSealForUser() { return false; }

std::optional<std::string> sealForUser(std::string_view) { return std::nullopt; }

std::optional<std::string> openSealed(std::string_view) { return std::nullopt; }

} // namespace platform

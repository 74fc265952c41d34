#include "fbservice/client_library.h"

#include <cstdio>

namespace fbservice::detail {

std::vector<std::string> default_client_libraries(bool embedded) {
    if (embedded) return {"fbembed.dll"};
    return {"fbclient.dll", "fbembed.dll"};
}

void keep_off_terminal() noexcept {
    // A windowed program has no console (CONIN$ does not open), so gbak falls back on stdin; an
    // inherited stdin must not be able to answer, or to keep it waiting.
    if (!std::freopen("NUL", "r", stdin)) return;
}

} // namespace fbservice::detail

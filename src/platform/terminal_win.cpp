#include "platform/terminal.h"

#include <cstdio>

namespace platform {

void leaveTerminal() noexcept {
    // A windowed program has no console (CONIN$ does not open), so gbak falls back on stdin; an
    // inherited stdin must not be able to answer, or to keep it waiting.
    if (!std::freopen("NUL", "r", stdin)) return;
}

} // namespace platform

#include "app/program.h"

#include <string>

#include "fbservice/fbservice.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace program {

std::optional<Process> start() {
    Process p;
    p.instance = platform::acquireSingleInstance(std::string(names::kInstanceName));
    if (!p.instance) return std::nullopt;
    p.termination = platform::watchTerminationRequests();
    // The embedded engine runs restores inside this process and, when a backup file ends early,
    // asks for the next volume on the terminal; a tray program never answers.
    platform::leaveTerminal();
    p.clock = platform::systemClock();
    p.installation = Installation{platform::executableDir(), fbservice::servicePasswordFromEnvironment()};
    return p;
}

void end() noexcept { platform::endProcessNow(); }

} // namespace program

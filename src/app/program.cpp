#include "app/program.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fbservice/fbservice.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/secret.h"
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
    const std::string folder = platform::executableDir();
    p.installation = Installation{folder, servicePassword(folder)};
    return p;
}

namespace {

std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

} // namespace

std::string servicePassword(const std::string& folder) {
    if (std::string fromEnvironment = fbservice::servicePasswordFromEnvironment(); !fromEnvironment.empty()) return fromEnvironment;
    if (!platform::canSealForUser()) return {};
    std::ifstream in(pathOf(folder + std::string(names::kServicePasswordFile)), std::ios::binary);
    if (!in) return {};
    const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::openSealed(sealed).value_or(std::string());
}

bool storeServicePassword(const std::string& folder, std::string_view password) {
    try {
        const auto sealed = platform::sealForUser(password);
        if (!sealed) return false;
        platform::replaceFile(folder + std::string(names::kServicePasswordFile), *sealed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void end() noexcept { platform::endProcessNow(); }

} // namespace program

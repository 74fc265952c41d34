#include "app/program.h"

#include <cstdlib>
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
    platform::useOwnEngineLockFolder(*p.instance);
    p.termination = platform::watchTerminationRequests();
    // The embedded engine runs restores inside this process and, when a backup file ends early,
    // asks for the next volume on the terminal; a tray program never answers.
    platform::leaveTerminal();
    p.clock = platform::systemClock();
    const std::string folder = platform::executableDir();
    p.installation = Installation{folder, servicePassword(folder), reportAddress(folder)};
    return p;
}

std::string servicePassword(const std::string& folder) {
    if (std::string fromEnvironment = fbservice::servicePasswordFromEnvironment(); !fromEnvironment.empty()) return fromEnvironment;
    if (!platform::canSealForUser()) return {};
    // A sealed password is a few hundred bytes: anything large is not ours.
    const std::string sealed = platform::readSmallFile(folder + std::string(names::kServicePasswordFile), 64 * 1024);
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

std::string reportAddress(const std::string& folder) {
    if (const char* set = std::getenv(std::string(names::kReportAddressVariable).c_str()); set && *set) return set;
    // An address is a few hundred bytes, sealed or not: anything large is not ours.
    const std::string kept = platform::readSmallFile(folder + std::string(names::kReportAddressFile), 64 * 1024);
    if (kept.empty()) return {};
    if (platform::canSealForUser()) return platform::openSealed(kept).value_or(std::string());
    return kept;
}

bool storeReportAddress(const std::string& folder, std::string_view url) {
    try {
        const std::string file = folder + std::string(names::kReportAddressFile);
        std::string bytes(url);
        if (platform::canSealForUser()) {
            const auto sealed = platform::sealForUser(url);
            if (!sealed) return false;
            bytes = *sealed;
        } else if (!platform::entryExists(file)) {
            // Made for its owner alone first: the replacement keeps the file's mode.
            platform::createPrivateFile(file);
        }
        platform::replaceFile(file, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool clearReportAddress(const std::string& folder) {
    const std::string file = folder + std::string(names::kReportAddressFile);
    return platform::deleteFile(file) || !platform::entryExists(file);
}

std::string servicePasswordInFile(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
}

void end() noexcept { platform::endProcessNow(); }

} // namespace program

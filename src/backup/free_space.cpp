#include "backup/free_space.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/installation.h"
#include "core/texts.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace free_space {

std::uintmax_t neededForRun(std::optional<std::uintmax_t> database, std::optional<std::uintmax_t> lastArchive) {
    // With a 100 MB database and a 30 MB last archive the need is 100 + 2 * 30 = 160 MB; the
    // database alone gives 200 MB, the archive alone 60 MB.
    if (database && lastArchive) return *database + 2 * *lastArchive;
    if (database) return 2 * *database;
    if (lastArchive) return 2 * *lastArchive;
    return 0;
}

std::string sizeText(std::uintmax_t bytes, bool up) {
    constexpr std::uintmax_t kMb = 1024 * 1024, kGb = 1024 * kMb;
    const auto divide = [up](std::uintmax_t n, std::uintmax_t d) { return up ? (n + d - 1) / d : n / d; };
    if (bytes < kGb) {
        // Never "0 MB" for a need: a need is at least a megabyte's worth.
        std::uintmax_t mb = divide(bytes, kMb);
        if (up && mb == 0 && bytes > 0) mb = 1;
        // Rounding up can turn a size just under a gigabyte into 1024 MB; that case falls through
        // and reads "1.0 GB".
        if (!up || mb < 1024) return std::to_string(mb) + " MB";
    }
    // Tenths of a gigabyte, without the error of dividing by a rounded tenth.
    const std::uintmax_t tenths = bytes / kGb * 10 + divide(bytes % kGb * 10, kGb);
    // One byte over 1.5 GB gives 16 tenths rounded up, "1.6 GB", and 15 rounded down, "1.5 GB".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

std::string shortageMessage(std::string_view folder, std::uintmax_t needed, std::uintmax_t available, Work work) {
    const std::string_view onDriveText = work == Work::Backup         ? texts::kSpaceShortOnDrive
                                         : work == Work::DatabaseCopy ? texts::kCopySpaceShortOnDrive
                                         : work == Work::TrialRestore ? texts::kTrialSpaceShortOnDrive
                                                                      : texts::kRestoreSpaceShortOnDrive;
    const std::string_view inFolderText = work == Work::Backup         ? texts::kSpaceShortInFolder
                                          : work == Work::DatabaseCopy ? texts::kCopySpaceShortInFolder
                                          : work == Work::TrialRestore ? texts::kTrialSpaceShortInFolder
                                                                       : texts::kRestoreSpaceShortInFolder;
    const auto drive = platform::driveOf(folder);
    const std::string where = drive ? *drive + std::string(onDriveText) : std::string(folder) + std::string(inFolderText);
    return where + sizeText(needed, true) + std::string(texts::kSpaceFree) + sizeText(available, false);
}

std::uintmax_t withReserve(std::uintmax_t bytes) {
    constexpr std::uintmax_t kLeast = 64ull * 1024 * 1024;
    return bytes + std::max(kLeast, bytes / 10);
}

std::uintmax_t neededForCopy(std::uintmax_t database) { return withReserve(database); }

std::uintmax_t neededForTrial(std::uintmax_t backupFile) { return withReserve(3 * backupFile); }

void requireRoom(std::string_view folder, std::uintmax_t needed, Work work, std::uintmax_t reclaimed) {
    const auto available = platform::freeSpace(folder);
    if (!available) return;
    const std::uintmax_t room = *available + reclaimed;
    if (room >= needed) return;
    throw platform::Error(shortageMessage(folder, needed, room, work));
}

std::optional<std::uintmax_t> newestArchiveSize(const std::string& folder, std::string_view base) {
    std::vector<std::string> names;
    platform::listFiles(folder, names::kArchiveMask, names);
    const std::string tail = " " + std::string(base) + std::string(names::kArchiveExtension);
    // Starts empty, which sorts before ten digits, so the first matching name is taken.
    std::string newest;
    for (const std::string& n : names) {
        // The exact length keeps out other bases with the same ending: for base "shop",
        // "2401311530 my shop.zip" is too long to match.
        if (n.size() != 10 + tail.size() || n.compare(10, tail.size(), tail) != 0) continue;
        bool digits = true;
        for (std::size_t i = 0; i < 10; ++i) digits = digits && n[i] >= '0' && n[i] <= '9';
        // Two-digit years: within a century the stamps sort as their dates do.
        if (digits && n.compare(0, 10, newest, 0, 10) > 0) newest = n;
    }
    if (newest.empty()) return std::nullopt;
    std::error_code ec;
    // The name is appended directly, so folder must already end in a separator.
    const std::uintmax_t size = std::filesystem::file_size(platform::nativePath(folder + newest), ec);
    if (ec) return std::nullopt;
    return size;
}

} // namespace free_space

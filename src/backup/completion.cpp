/*
 * Stores a small text record beside a backup file and later checks the file against it. The writer
 * measures the file and saves its size and archive name as key lines; the reader parses them back,
 * and the final check compares the saved size with the file's present one. Nothing is kept in
 * memory between calls, so a record can be judged by a later process.
 */
#include "backup/completion.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace completion {

namespace {

constexpr std::string_view kSizeKey = "SIZE=", kArchiveKey = "ARCHIVE=";

std::optional<std::uintmax_t> sizeOf(const std::string& file) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(platform::nativePath(file), ec);
    if (ec) return std::nullopt;
    return n;
}

} // namespace

std::string recordOf(const std::string& backupFile) { return backupFile + std::string(kSuffix); }

void write(const std::string& backupFile, const std::string& archiveName) {
    const auto size = sizeOf(backupFile);
    if (!size) return;  // nothing there to vouch for
    platform::replaceFile(recordOf(backupFile), "[BACKUP]\r\n" + std::string(kSizeKey) + std::to_string(*size) +
                                                     "\r\n" + std::string(kArchiveKey) + archiveName + "\r\n");
}

std::optional<Record> read(const std::string& backupFile) noexcept {
    try {
        const std::string text = platform::readSmallFile(platform::nativePath(recordOf(backupFile)), 4096);
        Record r;
        bool sized = false;
        for (const std::string_view line : platform::lines(text)) {
            if (line.starts_with(kSizeKey)) {
                const std::string_view v = line.substr(kSizeKey.size());
                const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), r.size);
                // The whole value has to be a number: "SIZE=123" gives 123, while "SIZE=12x" stops
                // at the x, short of the end, and counts as no size. If the key appears twice, the
                // last line decides.
                sized = ec == std::errc() && p == v.data() + v.size() && !v.empty();
            } else if (line.starts_with(kArchiveKey)) {
                r.archive = std::string(line.substr(kArchiveKey.size()));
            }
        }
        // The size is required, the archive name is not: a record without one is returned with an
        // empty archive.
        if (!sized) return std::nullopt;
        return r;
    } catch (...) {
        return std::nullopt;
    }
}

bool complete(const std::string& backupFile) noexcept {
    try {
        const auto record = read(backupFile);
        if (!record || !platform::isRegularFile(backupFile)) return false;
        const auto size = sizeOf(backupFile);
        return size && *size == record->size;
    } catch (...) {
        return false;
    }
}

} // namespace completion

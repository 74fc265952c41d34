/*
 * Unpacking runs as a push: the target is created first, then one pass over the archive hands each
 * inflated piece to a sink that writes it out. The target is closed only after that pass has
 * returned, so an archive rejected at its very end never reaches the close. The size query stands
 * apart and parses just the local header.
 */
#include "zip/extract.h"

#include <optional>

#include "platform/files.h"
#include "platform/paths.h"
#include "zip/deflate.h"
#include "zip/inflate.h"
#include "zip/messages.h"
#include "zip/records.h"
#include "zip/zipio.h"

namespace zip {

VerifiedEntry extractSingleEntry(const std::string& archive, const std::string& target) {
    return extractSingleEntry(archive, target, {});
}

VerifiedEntry extractSingleEntry(const std::string& archive, const std::string& target,
                                 const std::function<void(std::uint64_t written)>& written, bool asItsFolder) {
    // The target's failures are put after the archive's name, as the archive's own are.
    auto failed = [&](const Error& e) {
        // Keeps the code of the original error, so callers can still tell the causes apart behind
        // the longer text.
        return Error(messages::kExtractFailed + detail::quoted(archive) + ": " + e.what(), e.code());
    };
    std::optional<detail::TargetFile> out;
    try {
        if (asItsFolder)
            platform::createFolderProtectedFile(target);
        else
            platform::createPrivateFile(target);
        out.emplace(platform::nativePath(target), target);
    } catch (const Error& e) {
        throw failed(e);
    }

    detail::Reading reading;
    reading.lead = messages::kExtractFailed;
    std::uint64_t total = 0;
    reading.sink = [&](const unsigned char* data, std::size_t n) {
        try {
            out->write(data, n);
        } catch (const Error& e) {
            detail::fault(e.what());
        }
        // Counted only after the write succeeded: pieces of 100 and 50 bytes report 100, then 150.
        total += n;
        if (written) written(total);
    };
    const VerifiedEntry entry = detail::readArchive(platform::nativePath(archive), archive, reading);
    try {
        out->close();
    } catch (const Error& e) {
        throw failed(e);
    }
    return entry;
}

std::optional<std::uint64_t> declaredEntrySize(const std::string& archive) noexcept {
    try {
        const detail::InputFile in(platform::nativePath(archive), archive);
        detail::Reader r(in);
        detail::LocalRecord record = detail::parseLocalFixed(r.take(detail::kLocalFixed));
        // The fixed part must be parsed first, as it holds the two lengths that say how much to
        // take here.
        detail::parseLocalRest(record, r.take(record.nameLength + record.extraLength));
        return record.fields.size;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace zip

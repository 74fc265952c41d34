/*
 * Accepts a bare file name in steps: length and separator, ten digits, then the remainder against
 * each base plus extension.
 */
#include "core/archive_name.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/installation.h"

namespace names {

bool isOurArchiveName(std::string_view name) {
    constexpr std::size_t kStamp = 10;
    // The length test comes first, so the index stays in range, even for an empty name.
    if (name.size() <= kStamp + 1 || name[kStamp] != ' ') return false;
    for (std::size_t i = 0; i < kStamp; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto iequals = [&](std::string_view a, std::string_view b) {
        // Sizes must match first: std::equal reads b for the whole length of a.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    };
    const std::string_view rest = name.substr(kStamp + 1);
    for (std::string_view base : {kDeliveryBase, kStoreBase})
        if (iequals(rest, std::string(base) + std::string(kArchiveExtension))) return true;
    return false;
}

} // namespace names

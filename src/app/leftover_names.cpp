// The names of what a killed run leaves in the backup folder, apart from the clean-up itself, so
// that they can be read (and fuzzed) without the rest of the program.
#include <string_view>

#include "app/leftovers.h"
#include "backup/completion.h"
#include "core/installation.h"

namespace leftovers {

namespace {

// True for an empty view as well, so both callers settle the length of the random part before
// asking.
bool allOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnumOrDash(char c) { return isAlnum(c) || c == '-'; }

} // namespace

// The strict size test demands at least one character after ".tmp-" and keeps the later substr
// calls in range. Dashes pass, so with prefix "s.ini" both "s.ini.tmp-a1B2c3" and
// "s.ini.tmp-12-345" match, but "s.ini.tmp-" does not.
bool isReplacementOf(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kTmp = ".tmp-";
    return name.size() > prefix.size() + kTmp.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(prefix.size(), kTmp.size()) == kTmp &&
           allOf(name.substr(prefix.size() + kTmp.size()), isAlnumOrDash);
}

// Stricter than isReplacementOf: exactly six letters or digits, no dash.
bool isTemporaryOf(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kTmp = ".tmp-";
    return name.size() == prefix.size() + kTmp.size() + 6 && name.substr(0, prefix.size()) == prefix &&
           name.substr(prefix.size(), kTmp.size()) == kTmp && allOf(name.substr(prefix.size() + kTmp.size()), isAlnum);
}

Kind kindOf(const std::string& name) {
    const std::string_view n(name);
    // Ten digits and a space; the length test comes first because n[10] needs eleven characters.
    if (n.size() < 11 || !allOf(n.substr(0, 10), isDigit) || n[10] != ' ') return Kind::Other;
    const std::string recordSuffix = std::string(names::kBackupExtension) + std::string(completion::kSuffix);
    for (std::string_view base : {names::kStoreBase, names::kDeliveryBase}) {
        const std::string_view rest = n.substr(11);
        // substr clamps at the end, so a name shorter than the base just differs.
        if (rest.substr(0, base.size()) != base) continue;
        const std::string_view tail = rest.substr(base.size());
        // The whole tail must match, so a completion record, which merely begins with this
        // extension, is not taken for a backup.
        if (tail == names::kBackupExtension) return Kind::BackupFile;
        if (isTemporaryOf(tail, names::kArchiveExtension)) return Kind::TemporaryArchive;
        if (tail == recordSuffix) return Kind::CompletionRecord;
        if (isReplacementOf(tail, recordSuffix)) return Kind::TemporaryRecord;
    }
    // The start-up clean-up leaves this kind alone.
    return Kind::Other;
}

} // namespace leftovers

// The names a backup folder can hold, as the sweeps and the start-up clean-up read them: the date
// key (the first six characters of the trimmed name, as an integer) and the test for a killed
// run's leftovers. The input is one name.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/leftovers.h"
#include "platform/text.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "archive name invariant broken: %s\n", what);
    std::abort();
}

bool startsChar(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

void checkDateKey(std::string_view name) {
    const std::string_view trimmed = platform::trimBlanksAndControls(name);
    check(name.find(trimmed) != std::string_view::npos, "the trimmed name is not part of the name");
    check(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > ' ' &&
                              static_cast<unsigned char>(trimmed.back()) > ' '),
          "a blank or control character is left at an end");

    const std::string_view first = platform::firstChars(trimmed, 6);
    check(trimmed.substr(0, first.size()) == first, "the first characters are not the name's start");
    std::size_t chars = 0;
    for (char c : first) chars += startsChar(c) ? 1 : 0;
    std::size_t all = 0;
    for (char c : trimmed) all += startsChar(c) ? 1 : 0;
    check(chars == (all < 6 ? all : 6), "not six characters (or the whole name)");
    check(first.size() == trimmed.size() || startsChar(trimmed[first.size()]), "a character cut in two");

    try {
        const int key = platform::strToInt(first);
        // A date key of ours is six digits; those convert to exactly their value.
        if (allDigits(first)) check(key == std::stoi(std::string(first)), "six digits convert to another value");
        check(!first.empty(), "an empty text converted");
    } catch (const std::invalid_argument&) {
        check(!(allDigits(first) && first.size() <= 9), "digits did not convert");
    }
}

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void checkLeftover(std::string_view name) {
    const std::string s(name);
    const leftovers::Kind kind = leftovers::kindOf(s);
    if (kind == leftovers::Kind::Other) return;
    // Only "<ten digits> <base>" followed by ".fbk", ".fbk.complete", or a temporary name of an
    // archive or a record: never an archive, and never a name that reaches another folder.
    check(s.size() > 11 && allDigits(std::string_view(s).substr(0, 10)) && s[10] == ' ', "no stamp");
    check(s.find('/') == std::string::npos && s.find('\\') == std::string::npos && s.find("..") == std::string::npos,
          "a path taken for a leftover");
    check(!endsWith(s, ".zip"), "an archive taken for a leftover");
    switch (kind) {
    case leftovers::Kind::BackupFile: check(endsWith(s, ".fbk"), "a backup file without .fbk"); break;
    case leftovers::Kind::CompletionRecord: check(endsWith(s, ".fbk.complete"), "a record without .fbk.complete"); break;
    case leftovers::Kind::TemporaryArchive: check(s.find(".zip.tmp") != std::string::npos, "not a temporary archive"); break;
    case leftovers::Kind::TemporaryRecord:
        check(s.find(".fbk.complete") != std::string::npos && !endsWith(s, ".fbk.complete"), "not a temporary record");
        break;
    case leftovers::Kind::Other: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    checkDateKey(name);
    checkLeftover(name);
    // The same name as an archive of ours would be, and as the writer's temporary file of it.
    const std::string archive = std::string(name) + ".zip";
    check(leftovers::kindOf(archive) == leftovers::Kind::Other, "an archive taken for a leftover");
    checkDateKey(archive);
    return 0;
}

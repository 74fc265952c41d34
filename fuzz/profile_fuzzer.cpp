// The profile (INI) reader and writer over any s.ini a user or a damaged disk could leave: the
// input is the file's bytes. Keys are written to sections and keys found in the file, to a new key
// and to a new section, with values cut from the input. Checked after each write: the written key
// reads back as written (after the file's own rules: line breaks and NUL become spaces, blanks
// around a value and one pair of matching quotes go), every other key found reads as before, and
// writing the same key again changes no byte.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                        "/vorun-fuzz-XXXXXX";
        if (!::mkdtemp(t.data())) std::abort();
        return t;
    }();
    return path;
}

void store(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

std::string load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a read returns for a key it does not find.
constexpr std::string_view kMissing = "\x01" "missing";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// What a read gives back for a written value.
std::string expectedReadBack(std::string_view value) {
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    std::string_view t = trim(v);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
    return std::string(t);
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t c = 0, min = 0;
        if (b < 0x80) extra = 0, c = b;
        else if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1Fu, min = 0x80;
        else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0Fu, min = 0x800;
        else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07u, min = 0x10000;
        else return false;
        if (i + extra >= s.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3Fu);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        i += 1 + extra;
    }
    return true;
}

struct Name {
    std::string section, key;
};

// Sections and keys as the file shows them (UTF-16 read as ASCII, which serves the names s.ini
// holds). Names with a line break or NUL cannot be written as they are.
std::vector<Name> namesIn(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += bytes[i + 1] == 0 && static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?';
    } else {
        text = bytes;
    }
    std::vector<Name> names;
    std::string section;
    bool inSection = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size() && names.size() < 64; ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        const std::string_view line = trim(std::string_view(text).substr(start, i - start));
        start = i + 1;
        if (line.empty() || line.find('\0') != std::string_view::npos) continue;
        if (line.front() == '[' && line.rfind(']') != std::string_view::npos) {
            section = trim(line.substr(1, line.rfind(']') - 1));
            inSection = true;
            continue;
        }
        if (!inSection || line.front() == ';') continue;
        names.push_back({section, std::string(trim(line.substr(0, line.find('='))))});
    }
    return names;
}

// What is being written, shown when an invariant breaks.
std::string context;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "profile invariant broken: %s\n%s\n", what, context.c_str());
    std::abort();
}

std::string escaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string path = folder() + "/s.ini";
    const bool utf16 = input.size() >= 2 && input[0] == '\xFF' && input[1] == '\xFE';

    std::vector<Name> probes = namesIn(input);
    std::vector<Name> targets;
    // A key written as "[name=...]" would turn into a section header, as in any INI file: such
    // names are read here but never written (the program writes only its own fixed keys).
    if (!probes.empty() && trim(probes[size % probes.size()].key).substr(0, 1) != "[")
        targets.push_back(probes[size % probes.size()]);
    targets.push_back({"ON", "FD"});
    targets.push_back({"ON", "NEWKEY"});
    targets.push_back({"새 구역", "키"});
    probes.push_back({"ON", "FD"});
    probes.push_back({"ON", "IP"});

    // Values: a piece of the input (any bytes), and a fixed one with Korean text.
    const std::size_t from = size ? (size * 7 / 13) % size : 0;
    using namespace std::string_view_literals;
    constexpr std::string_view kKorean = " 가나다 'x' \r\n=[ON]\0 "sv;  // the NUL is part of it
    const std::vector<std::string> values = {std::string(input.substr(from, 48)), std::string(kKorean)};

    platform::ProfileFile profile(path);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const Name& target = targets[t];
        const std::string& value = values[t % values.size()];
        store(path, input);
        context = "[" + escaped(target.section) + "] " + escaped(target.key) + " = " + escaped(value);
        std::vector<std::string> before;
        for (const Name& p : probes) before.push_back(profile.read(p.section, p.key, kMissing));

        try {
            profile.write(target.section, target.key, value);
        } catch (const std::exception&) {
            check(false, "a write to a writable file failed");
        }

        // A UTF-16 file stores what UTF-16 can hold: bytes that are not UTF-8 become U+FFFD.
        const bool storable = !utf16 || validUtf8(value);
        if (storable)
            check(profile.read(target.section, target.key, kMissing) == expectedReadBack(value),
                  "the written key does not read back as written");
        for (std::size_t i = 0; i < probes.size(); ++i) {
            if (sameName(probes[i].section, target.section) && sameName(probes[i].key, target.key)) continue;
            check(profile.read(probes[i].section, probes[i].key, kMissing) == before[i],
                  "another key changed its value");
        }

        const std::string once = load(path);
        profile.write(target.section, target.key, value);
        context += "\nafter one write: " + escaped(once) + "\nafter two: " + escaped(load(path));
        if (storable) check(load(path) == once, "writing the same key again changed the file");
    }
    return 0;
}

// Private-profile (INI) reader and writer. The file is decoded to UTF-8 lines once per call; a write
// edits the lines and replaces the whole file atomically, in the encoding it was found in.
#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace platform {

namespace {

enum class Encoding { Plain, Utf8Bom, Utf16Le };

struct Text {
    Encoding encoding = Encoding::Plain;
    std::string utf8;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16le(std::string& out, char32_t c) {
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    }
}

// Lone surrogates and a dangling odd byte become U+FFFD: damaged files still read.
std::string utf16leToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&bytes](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unitAt(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u < 0xE000) ? kReplacement : u);
    }
    if (i < bytes.size()) appendUtf8(out, kReplacement);
    return out;
}

// Invalid sequences become U+FFFD, one per offending byte.
std::string utf8ToUtf16le(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            appendUtf16le(out, kReplacement);
            ++i;
            continue;
        }
        bool ok = i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            appendUtf16le(out, kReplacement);
            ++i;
            continue;
        }
        appendUtf16le(out, c);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

Text decode(std::string bytes) {
    Text t;
    if (bytes.compare(0, kUtf16LeBom.size(), kUtf16LeBom) == 0) {
        t.encoding = Encoding::Utf16Le;
        t.utf8 = utf16leToUtf8(std::string_view(bytes).substr(kUtf16LeBom.size()));
    } else if (bytes.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
        t.encoding = Encoding::Utf8Bom;
        t.utf8 = bytes.substr(kUtf8Bom.size());
    } else {
        t.utf8 = std::move(bytes);
    }
    return t;
}

std::string encode(const std::string& utf8, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16Le:
        return std::string(kUtf16LeBom) + utf8ToUtf16le(utf8);
    case Encoding::Utf8Bom:
        return std::string(kUtf8Bom) + utf8;
    case Encoding::Plain:
        break;
    }
    return utf8;
}

// CRLF, LF and lone CR all end a line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

bool isIniBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimIniBlanks(std::string_view s) {
    while (!s.empty() && isIniBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isIniBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "[name]" (text after the last ']' ignored); a '[' line without ']' is not a header.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trimIniBlanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimIniBlanks(line.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::optional<std::string_view> value;  // none when the line has no '='
};

// A key line, or none for comments and blank lines.
std::optional<Entry> entryOf(std::string_view line) {
    line = trimIniBlanks(line);
    if (line.empty() || line.front() == ';') return std::nullopt;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return Entry{line, std::nullopt};
    return Entry{trimIniBlanks(line.substr(0, eq)), trimIniBlanks(line.substr(eq + 1))};
}

// Whole file, or none when it does not exist. Throws when it exists but cannot be read.
std::optional<std::string> load(const std::string& native) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(native, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) throw Error(messages::kCannotRead + native + ": " + ec.message(), ec.value());
    if (status.type() == fs::file_type::directory)
        throw Error(messages::kCannotRead + native + ": " + std::strerror(EISDIR), EISDIR);
    std::ifstream in(native, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || in.bad()) throw Error(messages::kCannotRead + native + ": " + std::strerror(errno), errno);
    return bytes.str();
}

// Line breaks inside a written name or value would turn into lines of their own (a value typed
// by the user could plant keys), so they become spaces.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

} // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

bool ProfileFile::exists() const noexcept { return fileExists(path_); }

std::string ProfileFile::read(std::string_view section, std::string_view key, std::string_view def) const {
    try {
        const auto bytes = load(nativePath(path_));
        if (!bytes) return std::string(def);
        const Text text = decode(*bytes);
        section = trimIniBlanks(section);
        key = trimIniBlanks(key);

        bool inside = false;
        for (const std::string& line : splitLines(text.utf8)) {
            if (const auto name = sectionOf(line)) {
                if (inside) break;  // the first matching section is the only one read
                inside = iequals(*name, section);
                continue;
            }
            if (!inside) continue;
            const auto entry = entryOf(line);
            if (!entry || !iequals(entry->key, key)) continue;
            if (!entry->value) break;  // "key" without '=' has no value: the default
            std::string_view v = *entry->value;
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    } catch (...) {
        // An unreadable file reads as a missing one.
    }
    return std::string(def);
}

void ProfileFile::write(std::string_view section, std::string_view key, std::string_view value) {
    const std::string native = nativePath(path_);
    const auto bytes = load(native);
    Text text = bytes ? decode(*bytes) : Text{};

    std::vector<std::string> lines;
    for (std::string& line : splitLines(text.utf8))
        if (!trimIniBlanks(line).empty()) lines.push_back(std::move(line));

    const std::string sectionName = oneLine(trimIniBlanks(section));
    const std::string keyName = oneLine(trimIniBlanks(key));
    // Leading blanks would be lost on read anyway; trailing ones are kept as given.
    std::string_view v = value;
    while (!v.empty() && isIniBlank(v.front())) v.remove_prefix(1);
    const std::string keyLine = keyName + "=" + oneLine(v);

    std::size_t first = lines.size();  // header of the first matching section
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionOf(lines[i]);
        if (name && iequals(*name, sectionName)) {
            first = i;
            break;
        }
    }

    if (first == lines.size()) {
        lines.push_back("[" + sectionName + "]");
        lines.push_back(keyLine);
    } else {
        std::size_t end = first + 1;
        while (end < lines.size() && !sectionOf(lines[end])) ++end;
        std::size_t at = end;
        for (std::size_t i = first + 1; i < end; ++i) {
            const auto entry = entryOf(lines[i]);
            if (entry && iequals(entry->key, keyName)) {
                at = i;
                break;
            }
        }
        if (at < end)
            lines[at] = keyLine;
        else
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), keyLine);
    }

    std::string out;
    // A file without a byte-order mark whose first line starts with one's bytes (after the blank
    // lines dropped above) would read in another encoding next time: a blank line keeps it plain.
    if (text.encoding == Encoding::Plain && !lines.empty() &&
        (lines.front().starts_with(kUtf8Bom) || lines.front().starts_with(kUtf16LeBom)))
        out = "\r\n";
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    replaceFile(path_, encode(out, text.encoding));
}

} // namespace platform

/*
 * Works byte by byte on string views and keeps no state between calls. The functions that return
 * views or lists of views point into the caller's buffer, so that buffer must outlive the result.
 * The UTF-8 functions tell characters apart by their lead bytes alone and do not validate the
 * text.
 */
#include "platform/text.h"

#include <climits>
#include <cstdint>
#include <stdexcept>

namespace platform {

namespace {

[[noreturn]] void notAnInteger(std::string_view text) {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final '\n' leaves nothing to loop on: "a\n" gives one line, while "a\n\nb" gives
        // three, the middle one empty.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

std::string_view trimBlanksAndControls(std::string_view s) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be trimmed as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

int strToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // The sign has been taken already, so "-$1F" gives -31.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digit behind it, such as "-" or "0x", ends here.
    if (i == text.size()) notAnInteger(text);
    // The negative side reaches one further: "-2147483648" passes, "2147483648" throws.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0) notAnInteger(text);
        value = value * base + d;
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > limit) notAnInteger(text);
    }
    return static_cast<int>(negative ? -value : value);
}

std::string_view firstChars(std::string_view s, std::size_t n) {
    std::size_t end = 0, count = 0;
    for (; end < s.size(); ++end) {
        const bool startsChar = (static_cast<unsigned char>(s[end]) & 0xC0) != 0x80;
        // Stops at the lead byte of character n + 1, which keeps the continuation bytes of
        // character n: for C3 A9 61 and n = 1, end is 2.
        if (startsChar && count++ == n) break;
    }
    return s.substr(0, end);
}

std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        n += (c >= 0xF0) ? 2 : 1;          // four-byte sequences are surrogate pairs
    }
    return n;
}

} // namespace platform

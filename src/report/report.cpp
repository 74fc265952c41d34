/*
 * Turns the address a user typed and the outcome of a run into the exact method, URL and text to
 * send. parseAddress settles which service it is and stores a normalised URL; requestFor depends
 * on that form, since it appends suffixes and parameters without checking again. goodRunText and
 * failureText make the text that goes into a request, and newRunId makes the id that pairs a run's
 * start with its end. The functions share no state.
 */
#include "report/report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>

#include "core/texts.h"
#include "health/rules.h"
#include "platform/paths.h"

namespace report {

namespace {

std::string_view trimmed(std::string_view s) {
    // The blank-only case has to leave first, because substr with npos as its start would throw.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Only s is folded, and only its ASCII letters, so prefix must already be lower-case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Where the host ends: after "scheme://", at the first "/", "?" or "#".
std::size_t schemeLength(std::string_view url) {
    // The result is the offset where the host begins; 0 doubles as "neither scheme", which the
    // callers test for.
    if (startsWithNoCase(url, "https://")) return 8;
    if (startsWithNoCase(url, "http://")) return 7;
    return 0;
}

// Every byte but the unreserved ones percent-encoded (UTF-8 stays whole, byte by byte).
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative and c >> 4 would index
        // before kHex. As unsigned, 0xED gives "%ED".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// The first line of text, cut to at most `chars` characters (UTF-8 sequences kept whole).
std::string firstLine(std::string_view text, std::size_t chars) {
    text = text.substr(0, text.find_first_of("\r\n"));
    std::size_t end = 0, count = 0;
    while (end < text.size() && count < chars) {
        // Takes a character's first byte; the inner loop then takes its continuation bytes
        // (10xxxxxx), so a three-byte Hangul syllable counts as one character.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        ++count;
    }
    return std::string(text.substr(0, end));
}

} // namespace

std::optional<Address> parseAddress(std::string_view text) {
    std::string_view url = trimmed(text);
    const std::size_t scheme = schemeLength(url);
    if (scheme == 0) return std::nullopt;
    // The unsigned comparison refuses inner blanks and control bytes but lets UTF-8 bytes above
    // 0x7F through.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return std::nullopt;
    const std::size_t hostEnd = url.find_first_of("/?#", scheme);
    if (hostEnd == scheme || hostEnd == std::string_view::npos || url[hostEnd] != '/') return std::nullopt;
    if (url.find('#') != std::string_view::npos) return std::nullopt;
    // Without a "?" the count is npos less hostEnd, still past the end, so substr takes the whole
    // rest.
    const std::string_view path = url.substr(hostEnd, url.find('?', hostEnd) - hostEnd);

    Address a;
    const std::size_t push = path.find("/api/push");
    if (push != std::string_view::npos) {
        // A push monitor's address names its token after "/api/push/".
        if (push + 10 >= path.size() || path[push + 9] != '/') return std::nullopt;
        a.service = Service::UptimeKuma;
        // The query is dropped because requestFor adds its own, starting with "?status=".
        a.url = std::string(url.substr(0, hostEnd)) + std::string(path);
        return a;
    }
    std::string_view base = path;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base.size() <= 1) return std::nullopt;  // a check's address has its id in the path
    a.service = Service::Healthchecks;
    const std::size_t query = url.find('?', hostEnd);
    // With the trailing slashes gone, "/id/" becomes "/id/fail" and not "/id//fail"; the query is
    // kept for requestFor to move behind the suffix.
    a.url = std::string(url.substr(0, hostEnd)) + std::string(base) +
            (query == std::string_view::npos ? std::string() : std::string(url.substr(query)));
    return a;
}

std::string shown(std::string_view url) {
    url = trimmed(url);
    if (url.empty()) return {};
    const std::size_t scheme = schemeLength(url);
    // Text without a known scheme has no host that could be picked out, so all of it is masked.
    if (scheme == 0) return "…";
    const std::size_t hostEnd = url.find_first_of("/?#", scheme);
    return std::string(url.substr(0, hostEnd)) + "/…";
}

std::optional<Request> requestFor(const Address& address, Event event, std::string_view rid, std::string_view text) {
    Request r;
    if (address.service == Service::UptimeKuma) {
        if (event == Event::Start) return std::nullopt;
        r.method = "GET";
        r.url = address.url + (event == Event::Failure ? "?status=down" : "?status=up") + "&msg=" +
                percentEncoded(firstLine(text, kUptimeKumaMessageChars));
        return r;
    }
    // The path's end before any query the address has: "<check>", "<check>/start", "<check>/fail".
    const std::size_t query = address.url.find('?');
    const std::string path = address.url.substr(0, query);
    const std::string suffix = event == Event::Start     ? "/start"
                               : event == Event::Failure ? "/fail"
                               : event == Event::Test    ? "/log"
                                                         : "";
    r.method = "POST";
    r.url = path + suffix + (query == std::string::npos ? "?" : address.url.substr(query) + "&") + "rid=" +
            percentEncoded(rid);
    r.body = std::string(text);
    return r;
}

std::string goodRunText(std::string_view archiveName, std::uintmax_t size, long long seconds,
                        std::optional<bool> secondCopied) {
    // A negative remainder would otherwise print as negative seconds. 125 gives "2분 5초", 59 just
    // "59초".
    if (seconds < 0) seconds = 0;
    std::string text = std::string(texts::kReportArchive) + std::string(archiveName) + " (" + health::formatSize(size) + ")\n";
    text += std::string(texts::kReportDuration);
    if (seconds >= 60) text += std::to_string(seconds / 60) + "분 ";
    text += std::to_string(seconds % 60) + "초";
    if (secondCopied) text += "\n" + std::string(*secondCopied ? texts::kReportSecondCopied : texts::kReportSecondNotCopied);
    return text;
}

std::string failureText(std::string_view reason, const std::vector<std::string>& hidden) {
    std::string text(reason);
    // Longest first: a path is hidden whole before its folder is.
    std::vector<std::string> order;
    for (const std::string& h : hidden)
        if (!h.empty()) order.push_back(h);
    // If "c:\data\" went first, "c:\data\shop.fdb" would no longer be found and its file name
    // would stay readable.
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& h : order) {
        const std::string needle = platform::pathKey(h);
        // The key is rebuilt on each pass because the replacement shifts the text. Offsets found
        // in the key are applied to the text itself, so pathKey has to keep byte positions.
        for (std::size_t from = 0, at; (at = platform::pathKey(text).find(needle, from)) != std::string::npos;) {
            text.replace(at, h.size(), "…");
            from = at + std::string_view("…").size();
        }
    }
    return text;
}

std::string newRunId() {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    std::uint64_t hi = random(), lo = random();
    // Version 4 (random), variant 1.
    hi = (hi & ~std::uint64_t{0xF000}) | 0x4000;
    // Sets the top two bits to 10, so the 17th digit is 8, 9, a or b.
    lo = (lo & ~(std::uint64_t{3} << 62)) | (std::uint64_t{2} << 62);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        const std::uint64_t word = i < 16 ? hi : lo;
        // Highest digit first: i = 0 shifts by 60, and i = 12 by 12, which reads the version digit
        // 4.
        const int shift = 60 - 4 * (i % 16);
        id += kHex[(word >> shift) & 0xF];
        if (i == 7 || i == 11 || i == 15 || i == 19) id += '-';
    }
    return id;
}

} // namespace report

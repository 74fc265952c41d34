// Path text work: keys and drives of program paths, and for the POSIX stand-ins drive-letter
// mapping and Windows wildcards.
#include "platform/paths.h"

namespace platform {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string pathKey(std::string_view path) {
    std::string key(path);
    for (char& c : key) c = c == '/' ? '\\' : lower(c);
    return key;
}

std::optional<std::string> driveOf(std::string_view path) {
    if (path.size() < 2 || !isLetter(path[0]) || path[1] != ':') return std::nullopt;
    return std::string(1, static_cast<char>(lower(path[0]) - 'a' + 'A')) + ":";
}

namespace detail {

std::string mapPath(std::string_view path, std::string_view root) {
    std::string joined;
    joined.reserve(root.size() + path.size() + 2);
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
        // "x:" and "x:\" name the drive's folder itself; "x:name" is taken as "x:\name".
        joined.append(root);
        joined += '/';
        joined += lower(path[0]);
        if (path.size() > 2) {
            joined += '/';
            joined.append(path.substr(2));
        }
    } else {
        joined.append(path);
    }

    std::string out;
    out.reserve(joined.size());
    for (char c : joined) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

bool wildcardMatch(std::string_view name, std::string_view mask) {
    if (mask == "*.*") return true;  // Windows matches names without a dot too

    // Greedy match with one backtrack point: the last '*' seen and where its run would resume.
    std::size_t n = 0, m = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

} // namespace detail

} // namespace platform

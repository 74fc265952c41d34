#pragma once
// What real readers make of a zip archive: Python's zipfile lists it, unzip -t and zipfile read
// every entry's data and check it against its CRC-32.
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/support.h"

namespace testsupport {

// One entry as zipfile lists it.
struct ZipEntry {
    std::string name;  // UTF-8
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::uint32_t crc = 0;
    unsigned flags = 0;
    unsigned method = 0;
    std::string time;  // "YYYY-MM-DD HH:MM:SS", as stored (two-second steps)
};

struct ZipCheck {
    std::string failures;  // what the readers said against the archive; empty when both accept it
    std::vector<ZipEntry> entries;
};

// Which readers go through the entries' data. zipfile's inflate takes minutes over gigabytes, so
// an entry that large is left to unzip; DirectoryOnly reads the records alone (for data that
// another test of the same writer checks).
enum class ZipData { BothReaders, UnzipOnly, DirectoryOnly };

inline ZipCheck checkZip(const std::string& archive, ZipData data = ZipData::BothReaders) {
    static const char* const script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if sys.argv[2] == 'data':
        bad = z.testzip()
        if bad is not None:
            sys.exit('bad CRC or data in ' + bad)
    for i in z.infolist():
        print('\t'.join([i.filename.encode('utf-8').hex(), str(i.file_size), str(i.compress_size), str(i.CRC),
                         str(i.flag_bits), str(i.compress_type), '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time]))
)";
    ZipCheck check;
    std::string out;
    if (data != ZipData::DirectoryOnly && run("unzip -t " + shellQuote(archive), &out) != 0)
        check.failures += "unzip -t:\n" + out;
    if (run("python3 -c " + shellQuote(script) + " " + shellQuote(archive) +
                (data == ZipData::BothReaders ? " data" : " directory"),
            &out) != 0) {
        check.failures += "zipfile:\n" + out;
        return check;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string hexName;
        ZipEntry e;
        if (!std::getline(fields, hexName, '\t') || !(fields >> e.size >> e.compressed >> e.crc >> e.flags >> e.method)) {
            check.failures += "zipfile printed: " + line + "\n";
            continue;
        }
        for (std::size_t i = 0; i + 1 < hexName.size(); i += 2)
            e.name += static_cast<char>(std::stoi(hexName.substr(i, 2), nullptr, 16));
        fields >> std::ws;
        std::getline(fields, e.time);
        check.entries.push_back(e);
    }
    return check;
}

// The entry names of an archive that both readers accept whole; throws std::runtime_error
// with what they said otherwise.
inline std::vector<std::string> zipEntries(const std::string& archive) {
    const ZipCheck check = checkZip(archive);
    if (!check.failures.empty()) throw std::runtime_error(archive + " is not a whole archive:\n" + check.failures);
    std::vector<std::string> names;
    for (const ZipEntry& e : check.entries) names.push_back(e.name);
    return names;
}

// Extracts one entry into folder with zipfile (which checks its CRC) and returns the file's path;
// throws std::runtime_error when it cannot.
inline std::string unzipEntry(const std::string& archive, const std::string& entry, const std::string& folder) {
    std::string out;
    if (run("python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract(sys.argv[2], sys.argv[3])' " +
                shellQuote(archive) + " " + shellQuote(entry) + " " + shellQuote(folder),
            &out) != 0)
        throw std::runtime_error("cannot extract " + entry + " from " + archive + ": " + out);
    return folder + "/" + entry;
}

} // namespace testsupport

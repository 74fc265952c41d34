#pragma once
// Helpers of the zip writer's tests: inputs, the raw fields of an archive's records, and the check
// that an archive holds a file, by the real readers of support/archive.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/archive.h"
#include "support/support.h"
#include "zip/zipwriter.h"

namespace ziptest {

inline constexpr std::size_t kChunk = 128 * 1024;
// Two workers and the smallest chunk: a few kilobytes already make several chunks.
inline const zip::Options kOptions{2, kChunk};

inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Text like a backup of a shop's orders: repetitive, but not trivially so.
inline std::string compressibleBytes(std::size_t n) {
    static const char* const names[] = {"김민수", "이서연", "박지훈", "최유진", "정하늘"};
    static const char* const states[] = {"PAID", "SHIPPED", "CANCELLED", "NEW"};
    std::mt19937 gen(7);
    std::string s;
    for (unsigned i = 0; s.size() < n; ++i) {
        s += std::to_string(100000 + i) + ";" + names[gen() % 5] + ";서울시 강남구 " + std::to_string(gen() % 500) +
             ";" + std::to_string(gen() % 100000) + ".00;" + states[gen() % 4] + "\n";
    }
    s.resize(n);
    return s;
}

inline std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
inline std::uint64_t u64(const std::string& b, std::size_t at) {
    return u32(b, at) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

// The fields of both headers, read from the archive's bytes.
struct RawEntry {
    std::uint32_t localSig = 0, localVersion = 0, localFlags = 0, localMethod = 0, localTime = 0, localDate = 0;
    std::uint32_t localCrc = 0, localCompressed = 0, localSize = 0;
    std::string localName, localExtra;
    std::uint32_t centralSig = 0, centralVersion = 0, centralFlags = 0, centralMethod = 0, centralTime = 0,
                  centralDate = 0, centralCrc = 0, centralCompressed = 0, centralSize = 0, externalAttrs = 0;
    std::string centralName, centralExtra;
    std::uint32_t entries = 0;
    bool zip64End = false;
};

inline RawEntry parse(const std::string& b) {
    RawEntry r;
    r.localSig = u32(b, 0);
    r.localVersion = u16(b, 4);
    r.localFlags = u16(b, 6);
    r.localMethod = u16(b, 8);
    r.localTime = u16(b, 10);
    r.localDate = u16(b, 12);
    r.localCrc = u32(b, 14);
    r.localCompressed = u32(b, 18);
    r.localSize = u32(b, 22);
    r.localName = b.substr(30, u16(b, 26));
    r.localExtra = b.substr(30 + u16(b, 26), u16(b, 28));

    const std::size_t end = b.size() - 22;  // no archive comment
    EXPECT_EQ(u32(b, end), 0x06054b50u);
    r.entries = u16(b, end + 10);
    std::uint64_t central = u32(b, end + 16);
    if (end >= 20 && u32(b, end - 20) == 0x07064b50u) {
        const auto z = static_cast<std::size_t>(u64(b, end - 20 + 8));
        EXPECT_EQ(u32(b, z), 0x06064b50u);
        r.zip64End = true;
        central = u64(b, z + 48);
    }
    const std::size_t c = static_cast<std::size_t>(central);
    r.centralSig = u32(b, c);
    r.centralVersion = u16(b, c + 6);
    r.centralFlags = u16(b, c + 8);
    r.centralMethod = u16(b, c + 10);
    r.centralTime = u16(b, c + 12);
    r.centralDate = u16(b, c + 14);
    r.centralCrc = u32(b, c + 16);
    r.centralCompressed = u32(b, c + 20);
    r.centralSize = u32(b, c + 24);
    r.externalAttrs = u32(b, c + 38);
    r.centralName = b.substr(c + 46, u16(b, c + 28));
    r.centralExtra = b.substr(c + 46 + u16(b, c + 28), u16(b, c + 30));
    return r;
}

// The archive holds exactly the file `input` as it stands, as its one entry `entry`, and both
// readers accept it. Returns the entry as zipfile lists it.
inline testsupport::ZipEntry expectArchiveOf(const std::string& archive, const std::string& input,
                                             const std::string& entry) {
    const testsupport::ZipCheck check = testsupport::checkZip(archive);
    EXPECT_EQ(check.failures, "");
    if (check.entries.size() != 1) {
        ADD_FAILURE() << archive << " holds " << check.entries.size() << " entries";
        return {};
    }
    const testsupport::ZipEntry& e = check.entries.front();
    EXPECT_EQ(e.name, entry);
    EXPECT_EQ(e.method, 8u);
    const std::string bytes = testsupport::readFile(input);
    EXPECT_EQ(e.size, bytes.size());
    testsupport::TempDir extracted;
    EXPECT_TRUE(testsupport::readFile(testsupport::unzipEntry(archive, entry, extracted.path())) == bytes)
        << "the entry's bytes are not the file's";
    return e;
}

// Names in the folder that are neither of the given ones (temporary files left behind, ...).
inline std::vector<std::string> othersIn(const std::string& dir, const std::vector<std::string>& expected) {
    std::vector<std::string> others;
    for (const auto& n : testsupport::listDir(dir))
        if (std::find(expected.begin(), expected.end(), n) == expected.end()) others.push_back(n);
    return others;
}

} // namespace ziptest

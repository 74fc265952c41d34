// The zip writer, checked by real readers (unzip -t, Python's zipfile) and by the raw bytes of the
// headers where the readers are lenient.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "zip/zipwriter.h"

namespace {

using testsupport::TempDir;
using testsupport::shellQuote;

constexpr std::size_t kChunk = 128 * 1024;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Text like a backup of a shop's orders: repetitive, but not trivially so.
std::string compressibleBytes(std::size_t n) {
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

std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
std::uint64_t u64(const std::string& b, std::size_t at) {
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

RawEntry parse(const std::string& b) {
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
        const std::uint64_t z = u64(b, end - 20 + 8);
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

// What Python's zipfile makes of an archive: testzip() (unless only the directory is wanted), the
// one entry's info, and whether the bytes read back equal the input (when one is given).
struct PyView {
    int status = -1;
    std::string output;
    std::string field(const std::string& key) const {
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        return "<missing " + key + ">";
    }
};

enum class Check { Full, DirectoryOnly };

PyView python(const std::string& archive, const std::string& input = {}, Check check = Check::Full) {
    static const char* const script = R"(
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    if sys.argv[2] == 'full':
        print('testzip=%s' % z.testzip())
    infos = z.infolist()
    print('entries=%d' % len(infos))
    i = infos[0]
    print('name=' + i.filename.encode('utf-8').hex())
    print('flags=%d' % i.flag_bits)
    print('method=%d' % i.compress_type)
    print('size=%d' % i.file_size)
    print('compressed=%d' % i.compress_size)
    print('crc=%d' % i.CRC)
    print('time=%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)
    if len(sys.argv) > 3:
        src = open(sys.argv[3], 'rb').read()
        print('input_crc=%d' % zlib.crc32(src))
        print('same=%s' % (z.read(i) == src))
)";
    PyView v;
    std::string cmd = "python3 -c " + shellQuote(script) + " " + shellQuote(archive) +
                      (check == Check::Full ? " full" : " directory");
    if (!input.empty()) cmd += " " + shellQuote(input);
    v.status = testsupport::run(cmd, &v.output);
    return v;
}

int unzipTest(const std::string& archive, std::string* out) {
    return testsupport::run("unzip -t " + shellQuote(archive), out);
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) h += {digits[c >> 4], digits[c & 15]};
    return h;
}

// Names in the folder that are neither of the given ones (temporary files left behind, ...).
std::vector<std::string> othersIn(const std::string& dir, const std::vector<std::string>& expected) {
    std::vector<std::string> others;
    for (const auto& n : testsupport::listDir(dir))
        if (std::find(expected.begin(), expected.end(), n) == expected.end()) others.push_back(n);
    return others;
}

// ---------------------------------------------------------------------------------------------
// Contents: sizes around the chunk boundaries, incompressible and compressible, several pool sizes.

struct ContentCase {
    const char* label;
    std::size_t size;
    bool random;
    unsigned threads;
};

std::ostream& operator<<(std::ostream& os, const ContentCase& c) { return os << c.label; }

class ZipContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ZipContent, ReadersAcceptTheArchiveAndGetTheInputBack) {
    const ContentCase& c = GetParam();
    TempDir dir;
    const std::string input = dir / "2401151430 vorundb.fbk";
    const std::string archive = dir / "2401151432 vorundb.zip";
    const std::string bytes = c.random ? randomBytes(c.size, static_cast<unsigned>(c.size)) : compressibleBytes(c.size);
    testsupport::writeFile(input, bytes);

    zip::write_single_entry(archive, input, "2401151430 vorundb.fbk", {c.threads, kChunk});

    std::string out;
    EXPECT_EQ(unzipTest(archive, &out), 0) << out;
    const PyView py = python(archive, input);
    ASSERT_EQ(py.status, 0) << py.output;
    EXPECT_EQ(py.field("testzip"), "None");
    EXPECT_EQ(py.field("entries"), "1");
    EXPECT_EQ(py.field("name"), hex("2401151430 vorundb.fbk"));
    EXPECT_EQ(py.field("method"), "8");
    EXPECT_EQ(py.field("size"), std::to_string(c.size));
    EXPECT_EQ(py.field("crc"), py.field("input_crc"));
    EXPECT_EQ(py.field("same"), "True");

    // The headers agree with each other and with what Python read.
    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localSig, 0x04034b50u);
    EXPECT_EQ(r.centralSig, 0x02014b50u);
    EXPECT_EQ(r.entries, 1u);
    EXPECT_EQ(r.localVersion, 20u);
    EXPECT_EQ(r.localMethod, 8u);
    EXPECT_EQ(r.localSize, c.size);
    EXPECT_EQ(r.localCrc, r.centralCrc);
    EXPECT_EQ(std::to_string(r.localCrc), py.field("crc"));
    EXPECT_EQ(r.localCompressed, r.centralCompressed);
    EXPECT_EQ(std::to_string(r.localCompressed), py.field("compressed"));
    EXPECT_EQ(r.localSize, r.centralSize);
    EXPECT_EQ(r.externalAttrs >> 16, 0100644u);
    EXPECT_FALSE(r.zip64End);
    if (c.random) {
        EXPECT_LT(r.localCompressed, c.size + c.size / 100 + 64);  // stored, barely grown
    } else if (c.size > 0) {
        EXPECT_LT(r.localCompressed, c.size / 2);
    }

    EXPECT_EQ(othersIn(dir.path(), {"2401151430 vorundb.fbk", "2401151432 vorundb.zip"}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ZipContent,
    ::testing::Values(ContentCase{"empty", 0, true, 2}, ContentCase{"one_byte", 1, true, 2},
                      ContentCase{"one_chunk_random", kChunk, true, 2},
                      ContentCase{"one_chunk_plus_one_random", kChunk + 1, true, 2},
                      ContentCase{"several_chunks_random", 5 * kChunk + 4321, true, 2},
                      ContentCase{"one_chunk_text", kChunk, false, 2},
                      ContentCase{"one_chunk_plus_one_text", kChunk + 1, false, 2},
                      ContentCase{"several_chunks_text", 9 * kChunk + 777, false, 2},
                      ContentCase{"several_chunks_text_one_thread", 9 * kChunk + 777, false, 1},
                      ContentCase{"several_chunks_random_three_threads", 7 * kChunk + 5, true, 3}),
    [](const auto& info) { return std::string(info.param.label); });

// A stream cut in chunks must compress about as well as one deflate of the whole: each chunk
// starts from its predecessor's last 32 KiB instead of from nothing.
TEST(ZipWriter, ChunksShareTheirWindowSoCompressionMatchesOneStream) {
    TempDir dir;
    const std::string input = dir / "data.fbk";
    // Repeats every 64 KiB: only a chunk primed with the previous window can see the repeat
    // across its start.
    const std::string block = randomBytes(20 * 1024, 3);
    std::string bytes;
    while (bytes.size() < 8 * kChunk) bytes += block;
    testsupport::writeFile(input, bytes);
    zip::write_single_entry(dir / "data.zip", input, "data.fbk", {2, kChunk});
    const RawEntry r = parse(testsupport::readFile(dir / "data.zip"));
    // Without the dictionary each chunk would store ~20 KiB afresh, about 160 KiB in all.
    EXPECT_LT(r.localCompressed, 60u * 1024);
    const PyView py = python(dir / "data.zip", input);
    EXPECT_EQ(py.field("same"), "True") << py.output;
}

// ---------------------------------------------------------------------------------------------
// Names, flags, time, paths.

TEST(ZipWriter, KoreanEntryNameIsStoredAsUtf8WithTheFlagInBothHeaders) {
    TempDir dir;
    const std::string name = "2401151430 배달.fbk";
    const std::string input = dir / name;
    const std::string archive = dir / "2401151430 배달.zip";
    testsupport::writeFile(input, compressibleBytes(3000));

    zip::write_single_entry(archive, input, name, {2, kChunk});

    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localName, name);
    EXPECT_EQ(r.centralName, name);
    EXPECT_EQ(r.localFlags & 0x0800u, 0x0800u);
    EXPECT_EQ(r.centralFlags & 0x0800u, 0x0800u);
    EXPECT_EQ(r.localFlags & 0x0008u, 0u);  // no data descriptor, in either header
    EXPECT_EQ(r.centralFlags, r.localFlags);

    const PyView py = python(archive, input);
    ASSERT_EQ(py.status, 0) << py.output;
    EXPECT_EQ(py.field("name"), hex(name));
    EXPECT_EQ(py.field("same"), "True");
    std::string out;
    EXPECT_EQ(unzipTest(archive, &out), 0) << out;
}

TEST(ZipWriter, EntryTimeIsTheFilesLastWriteTimeToTwoSeconds) {
    TempDir dir;
    const std::string input = dir / "a.fbk";
    testsupport::writeFile(input, "x");
    std::tm tm{};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 6;
    tm.tm_mday = 9;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 37;
    tm.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(::utimes(input.c_str(), times), 0);

    zip::write_single_entry(dir / "a.zip", input, "a.fbk", {2, kChunk});

    const RawEntry r = parse(testsupport::readFile(dir / "a.zip"));
    const unsigned time = 13 << 11 | 45 << 5 | 37 / 2;
    const unsigned date = (2023 - 1980) << 9 | 7 << 5 | 9;
    EXPECT_EQ(r.localTime, time);
    EXPECT_EQ(r.localDate, date);
    EXPECT_EQ(r.centralTime, time);
    EXPECT_EQ(r.centralDate, date);
    EXPECT_EQ(python(dir / "a.zip").field("time"), "2023-07-09 13:45:36");
}

TEST(ZipWriter, ProgramPathsOnADriveAreUsed) {
    testsupport::DriveRoot drives("d");
    ::mkdir((drives.drive('d') + "/VORUN_BACKUP").c_str(), 0777);
    testsupport::writeFile(drives.drive('d') + "/VORUN_BACKUP/2401151430 vorundb.fbk", "backup");

    zip::write_single_entry("d:\\VORUN_BACKUP\\2401151431 vorundb.zip", "D:\\VORUN_BACKUP\\2401151430 vorundb.fbk",
                            "2401151430 vorundb.fbk", {1, kChunk});

    const std::string archive = drives.drive('d') + "/VORUN_BACKUP/2401151431 vorundb.zip";
    const PyView py = python(archive, drives.drive('d') + "/VORUN_BACKUP/2401151430 vorundb.fbk");
    ASSERT_EQ(py.status, 0) << py.output;
    EXPECT_EQ(py.field("same"), "True");
}

TEST(ZipWriter, AnOlderArchiveOfTheSameNameIsReplaced) {
    TempDir dir;
    const std::string input = dir / "b.fbk";
    const std::string archive = dir / "b.zip";
    testsupport::writeFile(archive, "an older archive");
    testsupport::writeFile(input, compressibleBytes(kChunk * 2));

    zip::write_single_entry(archive, input, "b.fbk", {2, kChunk});

    const PyView py = python(archive, input);
    ASSERT_EQ(py.status, 0) << py.output;
    EXPECT_EQ(py.field("same"), "True");
    EXPECT_EQ(othersIn(dir.path(), {"b.fbk", "b.zip"}), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Failures: a clear message naming the file, nothing under the archive's name, no temporary file.

struct InputFailure {
    const char* label;
    std::string (*make)(const TempDir&);  // returns the input path
};

std::ostream& operator<<(std::ostream& os, const InputFailure& c) { return os << c.label; }

class ZipInputFailure : public ::testing::TestWithParam<InputFailure> {};

TEST_P(ZipInputFailure, ThrowsNamingTheInputAndLeavesTheOlderArchive) {
    TempDir dir;
    const std::string input = GetParam().make(dir);
    const std::string archive = dir / "c.zip";
    testsupport::writeFile(archive, "older archive");
    const auto before = testsupport::listDir(dir.path());

    try {
        zip::write_single_entry(archive, input, "c.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_NE(std::string(e.what()).find(input), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::readFile(archive), "older archive");
    EXPECT_EQ(testsupport::listDir(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZipInputFailure,
    ::testing::Values(InputFailure{"missing", [](const TempDir& d) { return d / "missing.fbk"; }},
                      InputFailure{"a_folder",
                                   [](const TempDir& d) {
                                       ::mkdir((d / "folder.fbk").c_str(), 0777);
                                       return d / "folder.fbk";
                                   }},
                      // Its size reads 0 but it yields bytes: a file that changes while read.
                      InputFailure{"changing", [](const TempDir&) { return std::string("/proc/self/status"); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipWriter, MissingOutputFolderThrowsNamingTheArchive) {
    TempDir dir;
    const std::string input = dir / "d.fbk";
    testsupport::writeFile(input, "data");
    const std::string archive = dir / "no such folder/d.zip";
    try {
        zip::write_single_entry(archive, input, "d.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_NE(std::string(e.what()).find(archive), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"d.fbk"});
}

TEST(ZipWriter, TemporaryFileThatCannotBeCreatedLeavesNothing) {
    TempDir dir;
    const std::string input = dir / "e.fbk";
    testsupport::writeFile(input, "data");
    // A name the folder takes, but too long to take the temporary suffix as well.
    const std::string archive = dir / (std::string(248, 'e') + ".zip");
    try {
        zip::write_single_entry(archive, input, "e.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_NE(std::string(e.what()).find(archive), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"e.fbk"});
}

TEST(ZipWriter, RenameThatFailsLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string input = dir / "f.fbk";
    testsupport::writeFile(input, compressibleBytes(kChunk * 3));
    // A non-empty folder holds the archive's name: the rename over it fails.
    const std::string archive = dir / "f.zip";
    ::mkdir(archive.c_str(), 0777);
    testsupport::writeFile(archive + "/keep", "k");
    try {
        zip::write_single_entry(archive, input, "f.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_NE(std::string(e.what()).find(archive), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"f.fbk", "f.zip"}));
    EXPECT_EQ(testsupport::listDir(archive), std::vector<std::string>{"keep"});
}

// A write that fails mid-way (the file size limit stands in for a full disk), in a child process
// so the limit touches nothing else.
TEST(ZipWriter, WriteErrorMidWayLeavesNothingUnderTheArchivesName) {
    TempDir dir;
    const std::string input = dir / "g.fbk";
    testsupport::writeFile(input, randomBytes(8 * kChunk, 11));
    const std::string archive = dir / "g.zip";
    testsupport::writeFile(archive, "older archive");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{3 * kChunk, 3 * kChunk};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;  // no error
        try {
            zip::write_single_entry(archive, input, "g.fbk", {2, kChunk});
        } catch (const zip::Error& e) {
            const std::string what = e.what();
            code = what.find(archive) != std::string::npos && what.find("File too large") != std::string::npos ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: message without the archive or the cause, 3: other exception";
    EXPECT_EQ(testsupport::readFile(archive), "older archive");
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"g.fbk", "g.zip"}));
}

// ---------------------------------------------------------------------------------------------
// Past 4 GiB: ZIP64 records. A sparse file keeps it cheap on disk; it still takes a while.

TEST(ZipWriter, InputOverFourGibibytesGivesAZip64Archive) {
    TempDir dir;
    const std::string input = dir / "big.fbk";
    const std::uint64_t size = (4ull << 30) + (1u << 20);
    {
        const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    const std::string archive = dir / "big.zip";

    zip::write_single_entry(archive, input, "big.fbk");

    std::string out;
    EXPECT_EQ(unzipTest(archive, &out), 0) << out;
    // unzip -t has checked the data and its CRC; Python reads the records only.
    const PyView py = python(archive, {}, Check::DirectoryOnly);
    ASSERT_EQ(py.status, 0) << py.output;
    EXPECT_EQ(py.field("size"), std::to_string(size));

    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localVersion, 45u);
    EXPECT_EQ(r.centralVersion, 45u);
    EXPECT_EQ(r.localSize, 0xFFFFFFFFu);
    EXPECT_EQ(r.localCompressed, 0xFFFFFFFFu);
    ASSERT_EQ(r.localExtra.size(), 20u);
    EXPECT_EQ(u16(r.localExtra, 0), 1u);
    EXPECT_EQ(u64(r.localExtra, 4), size);
    EXPECT_EQ(std::to_string(u64(r.localExtra, 12)), py.field("compressed"));
    // Central: only the overflowing size goes to the ZIP64 field; the compressed size fits.
    EXPECT_EQ(r.centralSize, 0xFFFFFFFFu);
    EXPECT_EQ(std::to_string(r.centralCompressed), py.field("compressed"));
    ASSERT_EQ(r.centralExtra.size(), 12u);
    EXPECT_EQ(u16(r.centralExtra, 0), 1u);
    EXPECT_EQ(u64(r.centralExtra, 4), size);
    EXPECT_TRUE(r.zip64End);
    EXPECT_EQ(r.localCrc, r.centralCrc);
}

} // namespace

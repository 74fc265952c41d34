// The zip writer, checked by real readers (unzip -t, Python's zipfile) and by the raw bytes of the
// headers where the readers are lenient.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/archive.h"
#include "support/support.h"
#include "zip/messages.h"
#include "zip/verify.h"
#include "zip/zipio.h"
#include "zip/zipwriter.h"
#include "ziptest.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using namespace ziptest;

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

    zip::writeSingleEntry(archive, input, "2401151430 vorundb.fbk", {c.threads, kChunk});

    const testsupport::ZipEntry read = expectArchiveOf(archive, input, "2401151430 vorundb.fbk");

    // The headers agree with each other and with what the reader read.
    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localSig, 0x04034b50u);
    EXPECT_EQ(r.centralSig, 0x02014b50u);
    EXPECT_EQ(r.entries, 1u);
    EXPECT_EQ(r.localVersion, 20u);
    EXPECT_EQ(r.localMethod, 8u);
    EXPECT_EQ(r.localSize, c.size);
    EXPECT_EQ(r.localCrc, r.centralCrc);
    EXPECT_EQ(r.localCrc, read.crc);
    EXPECT_EQ(r.localCompressed, r.centralCompressed);
    EXPECT_EQ(r.localCompressed, read.compressed);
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
    [](const auto& test) { return std::string(test.param.label); });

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
    zip::writeSingleEntry(dir / "data.zip", input, "data.fbk", {2, kChunk});
    const RawEntry r = parse(testsupport::readFile(dir / "data.zip"));
    // Without the dictionary each chunk would store ~20 KiB afresh, about 160 KiB in all.
    EXPECT_LT(r.localCompressed, 60u * 1024);
    expectArchiveOf(dir / "data.zip", input, "data.fbk");
}

// ---------------------------------------------------------------------------------------------
// Names, flags, time, paths.

TEST(ZipWriter, KoreanEntryNameIsStoredAsUtf8WithTheFlagInBothHeaders) {
    TempDir dir;
    const std::string name = "2401151430 배달.fbk";
    const std::string input = dir / name;
    const std::string archive = dir / "2401151430 배달.zip";
    testsupport::writeFile(input, compressibleBytes(3000));

    zip::writeSingleEntry(archive, input, name, {2, kChunk});

    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localName, name);
    EXPECT_EQ(r.centralName, name);
    EXPECT_EQ(r.localFlags & 0x0800u, 0x0800u);
    EXPECT_EQ(r.centralFlags & 0x0800u, 0x0800u);
    EXPECT_EQ(r.localFlags & 0x0008u, 0u);  // no data descriptor, in either header
    EXPECT_EQ(r.centralFlags, r.localFlags);

    expectArchiveOf(archive, input, name);
}

TEST(ZipWriter, EntryTimeIsTheFilesLastWriteTimeToTwoSeconds) {
    TempDir dir;
    const std::string input = dir / "a.fbk";
    testsupport::writeFile(input, "x");
    testsupport::setLastWriteLocalTime(input, {2023, 7, 9, 13, 45, 37});

    zip::writeSingleEntry(dir / "a.zip", input, "a.fbk", {2, kChunk});

    const RawEntry r = parse(testsupport::readFile(dir / "a.zip"));
    const unsigned time = 13 << 11 | 45 << 5 | 37 / 2;
    const unsigned date = (2023 - 1980) << 9 | 7 << 5 | 9;
    EXPECT_EQ(r.localTime, time);
    EXPECT_EQ(r.localDate, date);
    EXPECT_EQ(r.centralTime, time);
    EXPECT_EQ(r.centralDate, date);
    EXPECT_EQ(expectArchiveOf(dir / "a.zip", input, "a.fbk").time, "2023-07-09 13:45:36");
}

TEST(ZipWriter, ProgramPathsOnADriveAreUsed) {
    testsupport::DriveRoot drives("d");
    fs::create_directory(drives.drive('d') + "/VORUN_BACKUP");
    testsupport::writeFile(drives.drive('d') + "/VORUN_BACKUP/2401151430 vorundb.fbk", "backup");

    zip::writeSingleEntry("d:\\VORUN_BACKUP\\2401151431 vorundb.zip", "D:\\VORUN_BACKUP\\2401151430 vorundb.fbk",
                            "2401151430 vorundb.fbk", {1, kChunk});

    const std::string archive = drives.drive('d') + "/VORUN_BACKUP/2401151431 vorundb.zip";
    expectArchiveOf(archive, drives.drive('d') + "/VORUN_BACKUP/2401151430 vorundb.fbk", "2401151430 vorundb.fbk");
}

TEST(ZipWriter, AnOlderArchiveOfTheSameNameIsReplaced) {
    TempDir dir;
    const std::string input = dir / "b.fbk";
    const std::string archive = dir / "b.zip";
    testsupport::writeFile(archive, "an older archive");
    testsupport::writeFile(input, compressibleBytes(kChunk * 2));

    zip::writeSingleEntry(archive, input, "b.fbk", {2, kChunk});

    expectArchiveOf(archive, input, "b.fbk");
    EXPECT_EQ(othersIn(dir.path(), {"b.fbk", "b.zip"}), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Failures: a clear message naming the file, nothing under the archive's name, no temporary file.

struct InputFailure {
    const char* label;
    std::string (*make)(const TempDir&);  // returns the input path
    const std::string* text;              // what the message starts with, before the quoted path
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
        zip::writeSingleEntry(archive, input, "c.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(*GetParam().text + "\"" + input + "\"", 0), 0u) << e.what();
    }
    EXPECT_EQ(testsupport::readFile(archive), "older archive");
    EXPECT_EQ(testsupport::listDir(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZipInputFailure,
    ::testing::Values(InputFailure{"missing", [](const TempDir& d) { return d / "missing.fbk"; }, &zip::messages::kCannotOpen},
                      InputFailure{"a_folder",
                                   [](const TempDir& d) {
                                       fs::create_directory(d / "folder.fbk");
                                       return d / "folder.fbk";
                                   },
                                   &zip::messages::kNotRegularFile}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(ZipWriter, MissingOutputFolderThrowsNamingTheArchive) {
    TempDir dir;
    const std::string input = dir / "d.fbk";
    testsupport::writeFile(input, "data");
    const std::string archive = dir / "no such folder/d.zip";
    // The system's own reason (ENOENT; ERROR_PATH_NOT_FOUND on Windows).
    const std::string reason = testsupport::creationFailure(archive);
    try {
        zip::writeSingleEntry(archive, input, "d.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()), zip::messages::kCannotCreateArchive + "\"" + archive + "\": " + reason);
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"d.fbk"});
}

TEST(ZipWriter, TemporaryFileThatCannotBeCreatedLeavesNothing) {
    TempDir dir;
    const std::string input = dir / "e.fbk";
    testsupport::writeFile(input, "data");
    // A name the folder takes, but too long to take the temporary suffix as well.
    const std::string archive = dir / (std::string(248, 'e') + ".zip");
    // What the system says to a name as long as the temporary one (ENAMETOOLONG on POSIX; Wine
    // answers that no such file is found).
    const std::string reason = testsupport::creationFailure(archive + ".tmp-XXXXXX");
    try {
        zip::writeSingleEntry(archive, input, "e.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()), zip::messages::kCannotCreateArchive + "\"" + archive + "\": " + reason);
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"e.fbk"});
}

TEST(ZipWriter, RenameThatFailsLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string input = dir / "f.fbk";
    testsupport::writeFile(input, compressibleBytes(kChunk * 3));
    // A non-empty folder holds the archive's name: the rename over it fails.
    const std::string archive = dir / "f.zip";
    fs::create_directory(archive);
    testsupport::writeFile(archive + "/keep", "k");
    try {
        zip::writeSingleEntry(archive, input, "f.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(zip::messages::kCannotPutArchiveInPlace + "\"" + archive + "\": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"f.fbk", "f.zip"}));
    EXPECT_EQ(testsupport::listDir(archive), std::vector<std::string>{"keep"});
}

// ---------------------------------------------------------------------------------------------
// Past 4 GiB: ZIP64 records. A sparse file keeps it cheap on disk; it still takes a while.

TEST(ZipWriter, InputOverFourGibibytesGivesAZip64Archive) {
    TempDir dir;
    const std::string input = dir / "big.fbk";
    const std::uint64_t size = (4ull << 30) + (1u << 20);
    testsupport::SharedFile(input).resize(size);
    const std::string archive = dir / "big.zip";

    zip::writeSingleEntry(archive, input, "big.fbk");

    // unzip -t checks the data and its CRC; zipfile reads the records only.
    const testsupport::ZipCheck check = testsupport::checkZip(archive, testsupport::ZipData::UnzipOnly);
    EXPECT_EQ(check.failures, "");
    ASSERT_EQ(check.entries.size(), 1u);
    EXPECT_EQ(check.entries[0].size, size);

    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localVersion, 45u);
    EXPECT_EQ(r.centralVersion, 45u);
    EXPECT_EQ(r.localSize, 0xFFFFFFFFu);
    EXPECT_EQ(r.localCompressed, 0xFFFFFFFFu);
    ASSERT_EQ(r.localExtra.size(), 20u);
    EXPECT_EQ(u16(r.localExtra, 0), 1u);
    EXPECT_EQ(u64(r.localExtra, 4), size);
    EXPECT_EQ(u64(r.localExtra, 12), check.entries[0].compressed);
    // Central: only the overflowing size goes to the ZIP64 field; the compressed size fits.
    EXPECT_EQ(r.centralSize, 0xFFFFFFFFu);
    EXPECT_EQ(r.centralCompressed, check.entries[0].compressed);
    ASSERT_EQ(r.centralExtra.size(), 12u);
    EXPECT_EQ(u16(r.centralExtra, 0), 1u);
    EXPECT_EQ(u64(r.centralExtra, 4), size);
    EXPECT_TRUE(r.zip64End);
    EXPECT_EQ(r.localCrc, r.centralCrc);

    // The read-back takes the ZIP64 fields of both headers and inflates all of it.
    const zip::VerifiedEntry v = zip::verifyArchive(archive, "big.fbk");
    EXPECT_EQ(v.size, size);
    EXPECT_EQ(v.crc, r.localCrc);
    EXPECT_EQ(v.compressed, check.entries[0].compressed);
}

} // namespace

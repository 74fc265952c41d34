// The following writer: a thread of the test plays the Firebird service, appending to the backup
// file in irregular pieces while the writer compresses it; the archives are checked by unzip -t and
// Python's zipfile against the file as it finally stands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "zip/messages.h"
#include "zip/zipwriter.h"
#include "ziptest.h"

namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;
using namespace ziptest;

constexpr auto kPoll = 1ms;
// Appends to a file the way the service writes its backup: created when writing starts (never
// truncated), shared with readers and deletion, then written front to back in pieces of uneven size
// with short pauses.
class Appender {
public:
    explicit Appender(std::string path, unsigned seed = 1) : path_(std::move(path)), gen_(seed) {}

    void append(const std::string& bytes) {
        try {
            if (!file_) file_.emplace(path_);
            std::size_t at = 0;
            while (at < bytes.size()) {
                const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + gen_() % (300 * 1024));
                file_->writeAt(end_, bytes.substr(at, piece));
                end_ += piece;
                at += piece;
                if (gen_() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(gen_() % 3000));
            }
        } catch (const std::exception& e) {
            FAIL() << e.what();  // on the service's thread too
        }
    }
    void close() { file_.reset(); }

private:
    std::string path_;
    std::mt19937 gen_;
    std::optional<testsupport::SharedFile> file_;
    std::uint64_t end_ = 0;
};

void setTime(const std::string& path) { testsupport::setLastWriteLocalTime(path, {2023, 7, 9, 13, 45, 37}); }

// The size of the writer's temporary file in dir (0 while there is none).
std::uintmax_t temporarySize(const std::string& dir) {
    for (const auto& name : testsupport::listDir(dir))
        if (name.find(".tmp-") != std::string::npos) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(dir + "/" + name, ec);
            return ec ? 0 : size;
        }
    return 0;
}

// Waits until the writer has compressed and written out at least `bytes` of archive: the chunks
// behind them have certainly been read by then.
bool waitForArchiveBytes(const std::string& dir, std::uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (temporarySize(dir) < bytes) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::size_t threadsOfThisProcess() { return testsupport::threadCount(); }

// ---------------------------------------------------------------------------------------------
// A well-behaved writer: the followed data makes the archive.

struct GrowthCase {
    const char* label;
    std::size_t size;
    bool random;
    std::chrono::milliseconds appearsAfter;  // the file is created this long after the start
};

std::ostream& operator<<(std::ostream& os, const GrowthCase& c) { return os << c.label; }

class FollowingGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(FollowingGrowth, ArchiveIsTheFinishedFileWithoutCompressingItAgain) {
    const GrowthCase& c = GetParam();
    TempDir dir;
    const std::string entry = "2401151430 vorundb.fbk";
    const std::string input = dir / entry;
    const std::string archive = dir / "2401151432 vorundb.zip";
    const std::string bytes = c.random ? randomBytes(c.size, static_cast<unsigned>(c.size)) : compressibleBytes(c.size);

    zip::FollowingWriter writer(archive, input, entry, 0, kOptions, kPoll);
    std::thread service([&] {
        std::this_thread::sleep_for(c.appearsAfter);
        Appender file(input, static_cast<unsigned>(c.size));
        file.append(bytes);
    });
    service.join();
    setTime(input);
    const auto result = writer.finish();

    EXPECT_FALSE(result.recompressed) << result.reason;
    expectArchiveOf(archive, input, entry);
    const RawEntry r = parse(testsupport::readFile(archive));
    EXPECT_EQ(r.localVersion, 20u);
    EXPECT_FALSE(r.zip64End);
    EXPECT_EQ(r.localFlags, 0x0800u);
    EXPECT_EQ(r.centralFlags, 0x0800u);
    EXPECT_EQ(r.localSize, c.size);
    EXPECT_EQ(r.centralSize, c.size);
    EXPECT_EQ(r.localCrc, r.centralCrc);
    EXPECT_EQ(r.localCompressed, r.centralCompressed);
    EXPECT_EQ(r.localTime, r.centralTime);
    EXPECT_EQ(r.localDate, r.centralDate);
    EXPECT_EQ(expectArchiveOf(archive, input, entry).time, "2023-07-09 13:45:36");  // the finished file's time
    if (!c.random && c.size > 0) {
        EXPECT_LT(r.localCompressed, c.size / 2);
    }
    EXPECT_EQ(othersIn(dir.path(), {entry, "2401151432 vorundb.zip"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FollowingGrowth,
    ::testing::Values(GrowthCase{"empty", 0, true, 0ms}, GrowthCase{"one_byte_appearing_late", 1, true, 40ms},
                      GrowthCase{"one_chunk", kChunk, true, 0ms},
                      GrowthCase{"one_chunk_plus_one", kChunk + 1, true, 10ms},
                      GrowthCase{"several_chunks_random", 5 * kChunk + 4321, true, 0ms},
                      GrowthCase{"whole_chunks_text", 6 * kChunk, false, 0ms},
                      GrowthCase{"many_chunks_text_appearing_late", 23 * kChunk + 777, false, 30ms}),
    [](const auto& test) { return std::string(test.param.label); });

// The point of following: the archive grows while the file does, before the writer has finished.
TEST(FollowingWriter, CompressesWhileTheFileIsStillGrowing) {
    TempDir dir;
    const std::string input = dir / "a.fbk";
    const std::string bytes = randomBytes(12 * kChunk, 5);
    zip::FollowingWriter writer(dir / "a.zip", input, "a.fbk", 0, kOptions, kPoll);
    Appender file(input);
    file.append(bytes.substr(0, 8 * kChunk));
    // Random data deflates to about its own size: four chunks out means four chunks read.
    EXPECT_TRUE(waitForArchiveBytes(dir.path(), 4 * kChunk)) << "nothing written while the file grew";
    file.append(bytes.substr(8 * kChunk));
    file.close();
    const auto result = writer.finish();
    EXPECT_FALSE(result.recompressed) << result.reason;
    expectArchiveOf(dir / "a.zip", input, "a.fbk");
}

// A size hint past 4 GiB lays the header out for ZIP64; a smaller file still gives a valid archive.
TEST(FollowingWriter, LargeSizeHintGivesAZip64HeaderThatReadersAccept) {
    TempDir dir;
    const std::string input = dir / "b.fbk";
    zip::FollowingWriter writer(dir / "b.zip", input, "b.fbk", 5ull << 30, kOptions, kPoll);
    Appender(input).append(compressibleBytes(3 * kChunk + 5));
    const auto result = writer.finish();
    EXPECT_FALSE(result.recompressed) << result.reason;
    expectArchiveOf(dir / "b.zip", input, "b.fbk");
    const RawEntry r = parse(testsupport::readFile(dir / "b.zip"));
    EXPECT_EQ(r.localVersion, 45u);
    ASSERT_EQ(r.localExtra.size(), 20u);
    EXPECT_EQ(u64(r.localExtra, 4), 3 * kChunk + 5);
    EXPECT_EQ(u64(r.localExtra, 12), r.centralCompressed);
    EXPECT_EQ(r.localCrc, r.centralCrc);
}

// A file that ends past 4 GiB when the hint promised less: the header written up front has no room
// for its sizes, so the finished file is compressed again, with ZIP64 records. A sparse file,
// grown by the writer in steps, keeps it cheap on disk; it still takes a while.
TEST(FollowingWriter, FileOutgrowingTheHintPastFourGibibytesIsCompressedAgainAsZip64) {
    TempDir dir;
    const std::string input = dir / "big.fbk";
    const std::uint64_t size = (4ull << 30) + (1u << 20);
    zip::FollowingWriter writer(dir / "big.zip", input, "big.fbk", 1u << 30, {2, 4u << 20}, kPoll);
    {
        testsupport::SharedFile file(input);
        for (std::uint64_t at = 1u << 30; at < size; at += 1u << 30) file.resize(at);
        file.resize(size);
    }
    const auto result = writer.finish();

    EXPECT_TRUE(result.recompressed);
    EXPECT_NE(result.reason.find("ZIP64"), std::string::npos) << result.reason;
    // The data and its CRC are the ordinary writer's, checked by unzip -t in its own test; here
    // zipfile reads the records.
    const testsupport::ZipCheck check = testsupport::checkZip(dir / "big.zip", testsupport::ZipData::DirectoryOnly);
    EXPECT_EQ(check.failures, "");
    ASSERT_EQ(check.entries.size(), 1u);
    EXPECT_EQ(check.entries[0].size, size);
    const RawEntry r = parse(testsupport::readFile(dir / "big.zip"));
    EXPECT_EQ(r.localVersion, 45u);
    ASSERT_EQ(r.localExtra.size(), 20u);
    EXPECT_EQ(u64(r.localExtra, 4), size);
    EXPECT_EQ(r.centralSize, 0xFFFFFFFFu);
    EXPECT_EQ(r.localCrc, r.centralCrc);
    EXPECT_EQ(othersIn(dir.path(), {"big.fbk", "big.zip"}), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// A writer that goes back over what was read already: the check at the end finds it, and the
// finished file is compressed again. Never a wrong archive.

struct RewriteCase {
    const char* label;
    // Changes the file after its first chunks were compressed; appends the rest.
    void (*rewrite)(const std::string& path, Appender& file, const std::string& rest);
    const char* reason;  // part of the reason given
    bool renamesOverTheOpenFile = false;  // which Windows refuses while the writer has it open
};

std::ostream& operator<<(std::ostream& os, const RewriteCase& c) { return os << c.label; }

class FollowingRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(FollowingRewrite, FinishedFileIsCompressedAgain) {
    if (GetParam().renamesOverTheOpenFile && !testsupport::renameReplacesOpenFiles())
        GTEST_SKIP() << "this system renames over no file that is open";
    TempDir dir;
    const std::string input = dir / "c.fbk";
    const std::string archive = dir / "c.zip";
    testsupport::writeFile(archive, "an older archive");
    const std::string bytes = randomBytes(10 * kChunk, 9);

    zip::FollowingWriter writer(archive, input, "c.fbk", 0, kOptions, kPoll);
    {
        Appender file(input);
        file.append(bytes.substr(0, 6 * kChunk));
        ASSERT_TRUE(waitForArchiveBytes(dir.path(), 2 * kChunk));
        GetParam().rewrite(input, file, bytes.substr(6 * kChunk));
    }
    const auto result = writer.finish();

    EXPECT_TRUE(result.recompressed);
    EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
    expectArchiveOf(archive, input, "c.fbk");
    EXPECT_EQ(othersIn(dir.path(), {"c.fbk", "c.zip"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FollowingRewrite,
    ::testing::Values(
        // A header field updated at the end: the length and the end stay, one early byte differs.
        RewriteCase{"early_byte_rewritten",
                    [](const std::string& path, Appender& file, const std::string& rest) {
                        file.append(rest);
                        testsupport::SharedFile again(path);
                        std::string b = again.readAt(10, 1);
                        ASSERT_EQ(b.size(), 1u);
                        b[0] = static_cast<char>(b[0] ^ 0x20);
                        again.writeAt(10, b);
                    },
                    "bytes from 0 on changed"},
        // Started over: cut to nothing and written again, shorter.
        RewriteCase{"truncated_and_written_shorter",
                    [](const std::string& path, Appender&, const std::string& rest) {
                        testsupport::SharedFile(path, testsupport::SharedFile::Open::Truncate).writeAt(0, rest);
                    },
                    "bytes"},
        // Another file put in its place: the same bytes at first, then more.
        RewriteCase{"replaced_by_another_file",
                    [](const std::string& path, Appender&, const std::string& rest) {
                        const std::string whole = testsupport::readFile(path) + rest;
                        testsupport::writeFile(path + ".new", whole);
                        std::filesystem::rename(path + ".new", path);
                    },
                    "replaced", true},
        // The same where a file open elsewhere cannot be renamed over: the old one is moved aside
        // and deleted, the new one takes its name.
        RewriteCase{"moved_aside_for_another_file",
                    [](const std::string& path, Appender&, const std::string& rest) {
                        const std::string whole = testsupport::readFile(path) + rest;
                        testsupport::writeFile(path + ".new", whole);
                        std::filesystem::rename(path, path + ".old");
                        std::filesystem::rename(path + ".new", path);
                        std::filesystem::remove(path + ".old");
                    },
                    "replaced"}),
    [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------------------------
// The writer failed: nothing stays behind but what was there, and no thread goes on.

struct AbortCase {
    const char* label;
    std::size_t written;  // bytes the writer got out before it failed; 0: the file never appeared
    bool byDestructor;
};

std::ostream& operator<<(std::ostream& os, const AbortCase& c) { return os << c.label; }

class FollowingAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(FollowingAbort, LeavesNoThreadNoTemporaryFileAndTheOlderArchive) {
    const AbortCase& c = GetParam();
    TempDir dir;
    const std::string input = dir / "d.fbk";
    const std::string archive = dir / "d.zip";
    testsupport::writeFile(archive, "an older archive");
    // The thread sanitizer's runtime starts a helper thread with the process's first thread; it
    // must be there before the count, or it would count as the writer's.
    std::thread([] {}).join();
    const std::size_t threadsBefore = threadsOfThisProcess();
    {
        zip::FollowingWriter writer(archive, input, "d.fbk", 0, kOptions, kPoll);
        EXPECT_GT(threadsOfThisProcess(), threadsBefore);
        if (c.written > 0) {
            Appender(input).append(randomBytes(c.written, 2));
            ASSERT_TRUE(waitForArchiveBytes(dir.path(), 1));  // following, its file made
        } else {
            std::this_thread::sleep_for(20ms);
        }
        if (!c.byDestructor) {
            writer.abort();
            EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
            EXPECT_EQ(othersIn(dir.path(), {"d.fbk", "d.zip"}), std::vector<std::string>{});
        }
    }
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    EXPECT_EQ(testsupport::readFile(archive), "an older archive");
    EXPECT_EQ(othersIn(dir.path(), {"d.fbk", "d.zip"}), std::vector<std::string>{});
    EXPECT_EQ(testsupport::exists(input), c.written > 0);  // the writer's file is not the follower's to delete
}

INSTANTIATE_TEST_SUITE_P(Failures, FollowingAbort,
                         ::testing::Values(AbortCase{"before_the_file_appears", 0, false},
                                           AbortCase{"while_the_file_grows", 7 * kChunk + 3, false},
                                           AbortCase{"by_the_destructor", 7 * kChunk + 3, true}),
                         [](const auto& test) { return std::string(test.param.label); });

// The writer reported success but made no file, or no folder for the archive exists: the ordinary
// writer's error, and nothing new left behind.
TEST(FollowingWriter, FinishWithoutTheFileThrowsNamingIt) {
    TempDir dir;
    const std::string input = dir / "e.fbk";
    testsupport::writeFile(dir / "e.zip", "an older archive");
    zip::FollowingWriter writer(dir / "e.zip", input, "e.fbk", 0, kOptions, kPoll);
    try {
        writer.finish();
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(zip::messages::kCannotOpen + "\"" + input + "\": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"e.zip"});
    EXPECT_EQ(testsupport::readFile(dir / "e.zip"), "an older archive");
}

TEST(FollowingWriter, MissingArchiveFolderThrowsNamingTheArchive) {
    TempDir dir;
    const std::string input = dir / "f.fbk";
    const std::string archive = dir / "no such folder/f.zip";
    zip::FollowingWriter writer(archive, input, "f.fbk", 0, kOptions, kPoll);
    Appender(input).append(compressibleBytes(2 * kChunk));
    try {
        writer.finish();
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(zip::messages::kCannotCreateArchive + "\"" + archive + "\": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"f.fbk"});
}

} // namespace

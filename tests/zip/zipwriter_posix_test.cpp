// The zip writer where its failures are made with what only POSIX has: a file of /proc that
// changes while it is read, the flush of the archive's folder after the rename (Windows flushes
// the rename itself, with no folder to flush), and a per-process file-size limit in a forked
// child that makes a write fail midway.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "support/archive.h"
#include "support/support.h"
#include "zip/messages.h"
#include "zip/zipio.h"
#include "zip/zipwriter.h"
#include "ziptest.h"

namespace {

using testsupport::TempDir;
using namespace ziptest;

// Its size reads 0 but it yields bytes: a file that changes while read. The older archive stays.
TEST(ZipWriter, FileThatChangesWhileReadThrowsNamingItAndLeavesTheOlderArchive) {
    TempDir dir;
    const std::string input = "/proc/self/status";
    const std::string archive = dir / "c.zip";
    testsupport::writeFile(archive, "older archive");
    try {
        zip::writeSingleEntry(archive, input, "c.fbk", {2, kChunk});
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(zip::messages::kChangedWhileCompressed + "\"" + input + "\"", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(testsupport::readFile(archive), "older archive");
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"c.zip"});
}

// The folder flush after the rename fails: the failure is reported (so the caller keeps its backup
// file), but the new archive, which has replaced the older one of its name, stays whole in place.
TEST(ZipWriter, FolderFlushFailureIsReportedAndTheArchiveStays) {
    TempDir dir;
    const std::string input = dir / "h.fbk";
    const std::string bytes = randomBytes(3 * kChunk, 5);
    testsupport::writeFile(input, bytes);
    const std::string archive = dir / "h.zip";
    testsupport::writeFile(archive, "older archive");
    zip::detail::setFolderFlushFailure(EIO);
    try {
        zip::writeSingleEntry(archive, input, "h.fbk", {2, kChunk});
        ADD_FAILURE() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(zip::messages::kCannotFlushFolder, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
    }
    zip::detail::setFolderFlushFailure(0);
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"h.fbk", "h.zip"}));
    EXPECT_EQ(testsupport::zipEntries(archive), std::vector<std::string>{"h.fbk"});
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
            zip::writeSingleEntry(archive, input, "g.fbk", {2, kChunk});
        } catch (const zip::Error& e) {
            const std::string what = e.what();
            code = what == zip::messages::kCannotWriteArchive + "\"" + archive + "\": " + std::strerror(EFBIG) ? 0 : 2;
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

} // namespace

// File operations on program paths, where their tests rest on what only the POSIX side has: a
// file-size limit of the process to make a write fail midway, a time zone set for the process
// (TZ), and the snapshot copy's seam (files_win.cpp calls no hook between its copies).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "support/support.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Sets the local time zone for the scope.
class TzGuard {
public:
    explicit TzGuard(const char* tz) : variable_(std::in_place, "TZ", tz) { ::tzset(); }
    ~TzGuard() {
        variable_.reset();
        ::tzset();
    }

private:
    std::optional<testsupport::ScopedEnv> variable_;
};

} // namespace

TEST(Files, FailedCopyLeavesNoPartialTarget) {
    TempDir dir;
    writeFile(dir / "src.fbk", std::string(2 * 1024 * 1024, 'x'));

    // A file-size limit makes the copy fail midway, for root too.
    bool copied = true;
    {
        const testsupport::FileSizeLimit limit(64 * 1024);
        try {
            platform::copyFileSnapshot(dir / "src.fbk", dir / "dst.fbk");
        } catch (const platform::Error&) {
            copied = false;
        }
    }

    EXPECT_FALSE(copied);
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"src.fbk"});
}

// The instant of the last write, in the zone of the process: Korea's, nine hours ahead of UTC.
TEST(Files, LastWriteTimeInTheZoneOfTheProcess) {
    TzGuard tz("KST-9");
    TempDir dir;
    writeFile(dir / "a.fbk", "x");
    struct Case {
        std::int64_t utc;
        platform::LocalTime local;
    } cases[] = {
        {1705296600, {2024, 1, 15, 14, 30, 0}},   // 2024-01-15 05:30:00 UTC
        {1709218799, {2024, 2, 29, 23, 59, 59}},  // 2024-02-29 14:59:59 UTC
    };
    for (const Case& c : cases) {
        testsupport::setLastWriteTime(dir / "a.fbk", c.utc);
        EXPECT_EQ(platform::lastWriteTime(dir / "a.fbk"), c.local) << c.utc;
    }
}

TEST(Files, CopyFileSnapshotNeverKeepsACopyTakenWhileTheSourceChanged) {
    TempDir dir;
    const std::string database = dir / "db.fdb";
    writeFile(database, std::string(3 * 1024 * 1024, 'a'));
    struct Change {
        const char* name;
        std::function<void(int)> apply;  // the n-th change
    };
    // The store application writing while the copy is taken: in place, where neither the size nor
    // (on a coarse clock) the times need show it, or growing the file.
    const Change changes[] = {
        {"in place",
         [&](int n) {
             std::fstream f(database, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(1024 * 1024);
             f.write(reinterpret_cast<const char*>(&n), sizeof n);
         }},
        {"appended", [&](int) { std::ofstream(database, std::ios::binary | std::ios::app) << "more"; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        int copies = 0;
        platform::detail::setSnapshotCopiedHook([&] { change.apply(++copies); });
        try {
            platform::copyFileSnapshot(database, dir / "copy.fdb");
            ADD_FAILURE() << "a copy of a changing file was kept";
        } catch (const platform::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("데이터베이스 파일이 복사하는 동안 계속 바뀌어", 0), 0u) << e.what();
        }
        EXPECT_EQ(copies, 3) << "taken again twice before giving up";
        EXPECT_FALSE(fs::exists(dir / "copy.fdb"));

        // A writer that pauses after the first change: the second copy is whole and kept.
        copies = 0;
        platform::detail::setSnapshotCopiedHook([&] {
            if (++copies == 1) change.apply(100);
        });
        platform::copyFileSnapshot(database, dir / "copy.fdb");
        EXPECT_EQ(copies, 2);
        EXPECT_EQ(readFile(dir / "copy.fdb"), readFile(database));
        platform::detail::setSnapshotCopiedHook({});
    }
}

// File operations on program paths, where their tests rest on what only the POSIX side has: a
// file-size limit of the process to make a write fail midway, and a time zone set for the process
// (TZ).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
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

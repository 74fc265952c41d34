// A service that goes silent (it waits on a file that never moves: a pipe nobody reads or writes,
// as a stalled share or a server that stops answering leaves it) is ended after the limit as a
// failure that says so, and the next request runs. The real embedded Firebird, with the limit
// shortened.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "platform/terminal.h"
#include "support/support.h"

namespace {

namespace messages = fbservice::messages;
using testsupport::shellQuote;

struct Stall {
    const char* name;
    bool restore;
    std::string service;
    // What lets the engine's worker go on once the request has been given up.
    const char* release;
};

void PrintTo(const Stall& s, std::ostream* os) { *os << s.name; }

class SilentService : public ::testing::TestWithParam<Stall> {
protected:
    void SetUp() override { platform::leaveTerminal(); }
    std::string native(const std::string& name) const { return drives.drive('c') + "/" + name; }

    void configure(fbservice::ServiceRequest& r) {
        r.clientLibrary = &library;
        r.user = "sysdba";
        r.password = "unused-by-embedded";
        r.onStarting = [this] { events.push_back("before"); };
        r.onFinished = [this] { events.push_back("after"); };
    }

    testsupport::DriveRoot drives{"c"};
    fbservice::ClientLibrary library;
    std::vector<std::string> events;
};

TEST_P(SilentService, IsEndedAfterTheLimitAndTheNextRequestRuns) {
    const Stall& stall = GetParam();
    // The watch reads the growing backup file's size; where it opens the file for that (Windows,
    // where the folder's entry lags behind a writer), it is a reader of the pipe, and the pipe is
    // no stall any more. The restore's watch reads the database it makes.
    if (!stall.restore && testsupport::fileSizeOpensTheFile())
        GTEST_SKIP() << "the silence watch opens the backup file to read its size: a pipe there has a reader";
    testsupport::createDatabase(native("shop.fdb"), 200);
    std::string out;
    // Made and removed by the host's tools: under Wine drive c is the prefix's own, and Wine
    // removes no pipe.
    const std::string pipe = shellQuote(native("pipe.fbk"));
    ASSERT_EQ(testsupport::run("rm -f " + pipe + " && mkfifo " + pipe, &out), 0) << out;

    fbservice::RestoreRequest restore;
    fbservice::BackupRequest backup;
    fbservice::ServiceRequest& request = stall.restore ? static_cast<fbservice::ServiceRequest&>(restore) : backup;
    configure(request);
    request.silenceLimit = std::chrono::seconds(2);
    restore.backupFile = "c:\\pipe.fbk";
    restore.database = "c:\\restored.fdb";
    backup.database = "c:\\shop.fdb";
    backup.backupFile = "c:\\pipe.fbk";
    try {
        if (stall.restore)
            restore.run();
        else
            backup.run();
        ADD_FAILURE() << "the request ended by itself";
    } catch (const fbservice::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  stall.service + messages::kServiceSilentAfter + "2" + messages::kSeconds + messages::kServiceSilentEnd);
    }
    EXPECT_GE(request.longestSilence, std::chrono::seconds(2));
    EXPECT_EQ(events, std::vector<std::string>{"before"});

    // The engine's worker still waits on the pipe: the other end, opened and closed, lets it end.
    // (Bounded: on a machine slow enough for the worker to be given up before it opened the pipe,
    // nobody waits on the other end, and the next request shows all the same that the library
    // serves again.)
    testsupport::run("timeout 20 sh -c " + shellQuote(std::string(stall.release) + " " + pipe) + "; rm -f " + pipe, &out);

    // The same client library serves the next request, with the limit as it ships.
    events.clear();
    fbservice::BackupRequest next;
    configure(next);
    EXPECT_EQ(next.silenceLimit, fbservice::kServiceSilenceLimit);
    next.database = "c:\\shop.fdb";
    next.backupFile = "c:\\shop.fbk";
    next.run();
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_LT(next.longestSilence, next.silenceLimit);
    EXPECT_TRUE(testsupport::exists(native("shop.fbk")));
}

INSTANTIATE_TEST_SUITE_P(Firebird, SilentService,
                         ::testing::Values(Stall{"BackupIntoAPipeNobodyReads", false, messages::kBackupService, "cat >/dev/null <"},
                                           Stall{"RestoreFromAPipeNobodyWrites", true, messages::kRestoreService, ": >"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace

// A restored database put in the live one's place with the real Firebird, for both profiles (the
// store's embedded database, the delivery-agency server's on 127.0.0.1): the live name then opens
// the restored rows and the old database is kept, online, under its "_before_" name; while
// another program uses the live database the swap is refused, naming it, and nothing changes; and
// a swap killed at any step leaves the old or the new database under the live name, never neither.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/file_use.h"
#include "platform/terminal.h"
#include "restore/swap_in.h"

namespace {

using coretest::Harness;

class SwapIn : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        if (server()) {
            if (!testsupport::serverListening()) GTEST_SKIP() << "needs the Firebird server on 127.0.0.1:3050";
            coretest::makeDeliveryInstallation(app, 40);
        } else {
            coretest::makeStoreInstallation(app, 40);
            library.path = "C:\\vorun\\fbclient.dll";
            library.embedded = true;
        }
        testsupport::createDatabase(native(restoredName()), 7, server());
        liveRows = coretest::dataOf(native(liveName()), server());
        restoredRows = coretest::dataOf(native(restoredName()), server());
        ASSERT_NE(liveRows, restoredRows);
    }
    bool server() const { return GetParam(); }
    std::string base() const { return server() ? "deliver_center" : "vorundb"; }
    std::string liveName() const { return base() + ".fdb"; }
    std::string restoredName() const { return base() + "_restored_2401151430.fdb"; }
    std::string native(const std::string& name) const { return app.drive('c') + "/vorun/" + name; }
    swap_in::Plan plan() {
        swap_in::Plan p;
        p.liveDatabase = "c:\\vorun\\" + liveName();
        p.restoredDatabase = "c:\\vorun\\" + restoredName();
        p.server = server();
        p.host = "127.0.0.1";
        p.clientLibrary = &library;
        p.user = "sysdba";
        p.password = testsupport::servicePassword();
        return p;
    }

    coretest::Umask open{0};
    Harness app;
    fbservice::ClientLibrary library;
    std::string liveRows, restoredRows;
};

TEST_P(SwapIn, TheRestoredDatabaseTakesTheLiveNameAndTheOldOneIsKept) {
    const std::string kept = swap_in::swapIn(plan(), {2024, 1, 15, 14, 2, 0});
    EXPECT_EQ(kept, "c:\\vorun\\" + base() + "_before_2401151402.fdb");
    EXPECT_EQ(coretest::dataOf(native(liveName()), server()), restoredRows);
    EXPECT_EQ(coretest::dataOf(native(base() + "_before_2401151402.fdb"), server()), liveRows) << "the old one, kept and open";
    EXPECT_FALSE(testsupport::exists(native(restoredName())));
    // A second swap in the same minute keeps the next name.
    testsupport::createDatabase(native(restoredName()), 3, server());
    EXPECT_EQ(swap_in::swapIn(plan(), {2024, 1, 15, 14, 2, 30}), "c:\\vorun\\" + base() + "_before_2401151402_2.fdb");
}

TEST_P(SwapIn, WhileAnotherProgramUsesTheLiveDatabaseItIsRefusedNamingItAndNothingChanges) {
    const std::vector<std::string> before = testsupport::listDir(app.drive('c') + "/vorun");
    std::string expected = "'isql-fb'이(가) 데이터베이스를 사용 중입니다. 먼저 닫아 주세요.";
    std::unique_ptr<testsupport::HeldOpen> held;
#ifdef _WIN32
    // Under Wine the engine of the tools runs outside the prefix, where Windows' sharing does not
    // reach: the file is held here, as the shop's program would, and the system names nobody.
    if (!server()) {
        held = std::make_unique<testsupport::HeldOpen>(native(liveName()));
        expected = "다른 프로그램이 데이터베이스를 사용 중입니다. 먼저 닫아 주세요.";
    }
#endif
    if (!held) {
        testsupport::holdAttachment(native(liveName()), 8, server());
        for (int i = 0; i < 200 && swap_in::users(plan()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(swap_in::users(plan()).empty());
    try {
        swap_in::swapIn(plan(), {2024, 1, 15, 14, 2, 0});
        FAIL() << "swapped while in use";
    } catch (const platform::Error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    held.reset();
    EXPECT_EQ(testsupport::listDir(app.drive('c') + "/vorun"), before);
    // The live database opens as it was (for the server: still online).
    for (int i = 0; i < 400 && !swap_in::users(plan()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(coretest::dataOf(native(liveName()), server()), liveRows);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SwapIn, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Delivery" : "Store"; });

// Killed after each step of the swap (in a process of its own): the live name opens the old
// database or the new one, and once the old one has its kept name it stays there.
TEST(SwapCrash, KilledAtAnyStepTheLiveNameOpensTheOldOrTheNewDatabase) {
    platform::leaveTerminal();
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        testsupport::TempDir dir;
        const std::string live = dir / "live.fdb", restored = dir / "restored.fdb", kept = dir / "kept.fdb";
        testsupport::createDatabase(live, 40);
        testsupport::createDatabase(restored, 7);
        const std::string oldRows = coretest::dataOf(live), newRows = coretest::dataOf(restored);
        testsupport::TestChild child("SwapCrashChild.DISABLED_Swap", {{"VORUN_SWAP_LIVE", live},
                                                                      {"VORUN_SWAP_RESTORED", restored},
                                                                      {"VORUN_SWAP_KEPT", kept},
                                                                      {"VORUN_SWAP_KILL_AT", std::to_string(step)}});
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), 9) << "not killed where it was meant to be";
        EXPECT_EQ(coretest::dataOf(live), step == 1 ? oldRows : newRows);
        EXPECT_EQ(coretest::dataOf(kept), oldRows);
        if (step == 1) {
            EXPECT_EQ(coretest::dataOf(restored), newRows);
        }
    }
}

// Run only by the test above, as its child: swaps, and ends at once after the step named.
TEST(SwapCrashChild, DISABLED_Swap) {
    const char* live = std::getenv("VORUN_SWAP_LIVE");
    const char* restored = std::getenv("VORUN_SWAP_RESTORED");
    const char* kept = std::getenv("VORUN_SWAP_KEPT");
    const char* at = std::getenv("VORUN_SWAP_KILL_AT");
    ASSERT_TRUE(live && restored && kept && at);
    const int killAt = std::atoi(at);
    platform::swapInKeepingOld(live, restored, kept, [killAt](int step) {
        if (step == killAt) std::_Exit(9);
    });
    std::_Exit(0);
}

} // namespace

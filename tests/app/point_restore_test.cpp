// A restore point brought back beside the live database with the real Firebird, for both profiles
// (the store's embedded engine, the delivery-agency server on 127.0.0.1): the archive's rows come
// back in a new database named after its stamp, through the stages the window shows, the live
// database untouched; a damaged or cut archive and a cancel at any stage leave nothing new; a
// name taken gets the next; leftovers of a restore that never ended go at start, and only those.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/terminal.h"
#include "restore/point_restore.h"

namespace {

using coretest::Harness;
using point_restore::Stage;

class PointRestore : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        if (server()) {
            if (!testsupport::serverListening()) GTEST_SKIP() << "needs the Firebird server on 127.0.0.1:3050";
            coretest::makeDeliveryInstallation(app, 40);
            app.writeIni("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n");
        } else {
            coretest::makeStoreInstallation(app, 40);
            app.writeIni(std::string(coretest::kStoreIni) + "TR=0\r\n");
        }
        App& w = app.start();
        w.onBackupNowClicked();
        ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
        ASSERT_EQ(app.backups().size(), 1u);
        archive = app.backupFolder() + "/" + app.backups()[0];
        before = testsupport::listDir(folder());
        // (A query attaches, which writes the header: the bytes are read after it.)
        liveData = coretest::dataOf(native(liveName()), server());
        liveBytes = testsupport::readFile(native(liveName()));
    }
    bool server() const { return GetParam(); }
    std::string liveName() const { return server() ? "deliver_center.fdb" : "vorundb.fdb"; }
    std::string folder() const { return app.drive('c') + "/vorun"; }
    std::string native(const std::string& name) const { return folder() + "/" + name; }

    point_restore::Plan plan() {
        point_restore::Plan p;
        p.archive = archive;
        p.liveDatabase = "c:\\vorun\\" + liveName();
        p.server = server();
        p.host = "127.0.0.1";
        p.clientLibrary = &app.w->clientLibrary();
        if (!server()) {
            app.w->clientLibrary().path = "C:\\vorun\\fbclient.dll";
            app.w->clientLibrary().embedded = true;
        }
        p.user = "sysdba";
        p.password = testsupport::servicePassword();
        return p;
    }
    // What the folder holds now that it did not before.
    std::vector<std::string> added() const {
        std::vector<std::string> now = testsupport::listDir(folder()), extra;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(extra));
        return extra;
    }
    // The store's database byte for byte; the server's, which the server itself keeps open and may
    // write, by its rows.
    void expectLiveUntouched() const {
        if (server())
            EXPECT_EQ(coretest::dataOf(native(liveName()), true), liveData);
        else
            EXPECT_TRUE(testsupport::readFile(native(liveName())) == liveBytes) << "the live database was written";
    }

    coretest::Umask open{0};
    Harness app;
    std::string archive;
    std::vector<std::string> before;
    std::string liveBytes, liveData;
};

TEST_P(PointRestore, TheArchivesRowsComeBackInANewDatabaseBesideTheLiveOne) {
    std::vector<Stage> stages;
    std::uint64_t unpacked = 0, declared = 0;
    int lines = 0;
    const std::atomic<bool> never{false};
    const std::string restored = point_restore::restoreBeside(
        plan(),
        [&](const point_restore::Progress& p) {
            if (stages.empty() || stages.back() != p.stage) stages.push_back(p.stage);
            if (p.stage == Stage::Unpacking) unpacked = p.done, declared = p.total;
            if (p.stage == Stage::Restoring && !p.line.empty()) ++lines;
        },
        never);
    const std::string base = server() ? "deliver_center" : "vorundb";
    EXPECT_EQ(restored, "c:\\vorun\\" + base + "_restored_2401151430.fdb");
    EXPECT_EQ(added(), std::vector<std::string>{base + "_restored_2401151430.fdb"});
    EXPECT_EQ(coretest::dataOf(native(base + "_restored_2401151430.fdb"), server()), liveData);
    EXPECT_EQ(stages, (std::vector<Stage>{Stage::Unpacking, Stage::Restoring, Stage::Checking}));
    EXPECT_GT(declared, 0u);
    EXPECT_EQ(unpacked, declared);
    EXPECT_GT(lines, 0) << "the restore's own lines";
    expectLiveUntouched();

    // Again from the same archive: the next free name.
    EXPECT_EQ(point_restore::restoreBeside(plan(), {}, never), "c:\\vorun\\" + base + "_restored_2401151430_2.fdb");
}

TEST_P(PointRestore, ADamagedOrCutArchiveAndACancelAtAnyStageLeaveNothingNew) {
    const std::string good = testsupport::readFile(archive);
    const struct {
        const char* what;
        std::string bytes;
        std::optional<Stage> cancelAt;
        const char* reason;  // the start of the failure's text
    } cases[] = {
        {"a flipped byte", [&] { std::string b = good; b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40); return b; }(),
         std::nullopt, "압축 파일을 풀 수 없습니다: "},
        {"cut short", good.substr(0, good.size() * 2 / 3), std::nullopt, "압축 파일을 풀 수 없습니다: "},
        {"cancelled while unpacking", good, Stage::Unpacking, "복원을 취소했습니다."},
        {"cancelled while restoring", good, Stage::Restoring, "복원을 취소했습니다."},
        {"cancelled while checking", good, Stage::Checking, "복원을 취소했습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(archive, c.bytes);
        std::atomic<bool> cancel{false};
        try {
            point_restore::restoreBeside(
                plan(), [&](const point_restore::Progress& p) { if (c.cancelAt && p.stage == *c.cancelAt) cancel = true; },
                cancel);
            ADD_FAILURE() << "no failure";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.reason)) << e.what();
        }
        EXPECT_TRUE(added().empty()) << added().front();
        expectLiveUntouched();
    }
}

TEST_P(PointRestore, LeftoversOfARestoreThatNeverEndedGoAtStartAndNothingElse) {
    if (server()) GTEST_SKIP() << "the folder's files alone";
    const std::vector<std::string> ours{"vorundb_restored_2401151430.fdb.restoring", "vorundb_restored_2401151430.fbk.restoring",
                                        "deliver_center_restored_2401151430_2.fdb.restoring"};
    const std::vector<std::string> others{"vorundb_restored_2401151430.fdb", "notes.restoring", "vorundb.fdb.restoring.txt"};
    for (const auto& n : ours) testsupport::writeFile(native(n), "x");
    for (const auto& n : others) testsupport::writeFile(native(n), "x");
    point_restore::removeLeftovers(folder() + "/");
    for (const auto& n : ours) EXPECT_FALSE(testsupport::exists(native(n))) << n;
    for (const auto& n : others) EXPECT_TRUE(testsupport::exists(native(n))) << n;
}

INSTANTIATE_TEST_SUITE_P(Profiles, PointRestore, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Delivery" : "Store"; });

} // namespace

// The restore of rorodidi.fbk next to the program into rorodidi.fdb, with the real Firebird.
#include <sys/stat.h>

#include <filesystem>

#include "fixture.h"
#include "support/libraries.h"

namespace fs = std::filesystem;
using coretest::Harness;
using coretest::dataOf;

namespace {

constexpr const char* kNoSource = "복원파일 원본이 없거나 원본의 규칙이 일치하지 않습니다.";

// A backup whose middle is overwritten: the service has made the new database by the time it
// stumbles.
std::string damagedInTheMiddle(std::string fbk) {
    const std::size_t at = fbk.size() / 2;
    fbk.replace(at, 64, std::string(64, '\xff'));
    return fbk;
}

class RestoreCommand : public testing::Test {
protected:
    void SetUp() override {
        app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
        app.start();
        w().controls.busyRing.observe([this] { indicatorShown = indicatorShown || w().controls.busyRing.visible(); });
    }
    App& w() { return *app.w; }
    std::string source() const { return app.exe / "rorodidi.fbk"; }
    std::string target() const { return app.exe / "rorodidi.fdb"; }
    // A backup file made by Firebird's own gbak of a database with the given rows.
    std::string goodBackup(int rows) {
        const std::string fdb = scratch / ("src" + std::to_string(rows) + ".fdb");
        const std::string fbk = scratch / ("src" + std::to_string(rows) + ".fbk");
        testsupport::createDatabase(fdb, rows);
        std::string out;
        if (testsupport::run("gbak -b " + testsupport::shellQuote(fdb) + " " + testsupport::shellQuote(fbk), &out) != 0)
            ADD_FAILURE() << out;
        return testsupport::readFile(fbk);
    }
    void click() { w().onRestoreClicked(); }

    Harness app;
    testsupport::TempDir scratch;
    bool indicatorShown = false;
};

TEST_F(RestoreCommand, GoodSourceMakesTheDatabaseAndTheSameRestoreAgainIsRefused) {
    testsupport::writeFile(source(), goodBackup(12));
    bool standingStill = false;
    app.shell.whileProcessing = [&] {
        standingStill = w().controls.busyRing.visible() && !w().controls.busyRing.enabled() && !w().state().backupRunning;
    };
    app.clock.time = {2024, 1, 15, 9, 7, 0};
    click();

    EXPECT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_TRUE(standingStill);
    EXPECT_EQ(dataOf(target()), "12|117.00");
    EXPECT_EQ(w().controls.activityLog.lines(), (std::vector<std::string>{"24-01-15 09:07>복원완료", "24-01-15 09:07>복원시작"}));
    EXPECT_FALSE(w().controls.busyRing.visible());
    EXPECT_FALSE(w().state().backupRunning);

    // Again: the target exists now and is never overwritten.
    app.clock.time.minute = 8;
    click();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "복원실패");
    EXPECT_FALSE(app.shell.boxes[0].text.empty());
    EXPECT_EQ(w().controls.activityLog.lines(), (std::vector<std::string>{"24-01-15 09:08>복원시작", "24-01-15 09:07>복원완료",
                                                             "24-01-15 09:07>복원시작"}));
    EXPECT_EQ(dataOf(target()), "12|117.00");
    EXPECT_FALSE(w().controls.busyRing.visible());
}

// A pipe under the source's name would hold the window's thread until someone writes to it.
TEST_F(RestoreCommand, SourceThatIsNotAFileFailsAtOnce) {
    if (!testsupport::makeFifo(source())) GTEST_SKIP() << "Windows file systems hold no named pipes";
    click();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "복원실패");
    EXPECT_EQ(app.shell.boxes[0].text, "복원파일 원본이 일반 파일이 아닙니다: " + source());
    EXPECT_FALSE(indicatorShown);
    EXPECT_TRUE(w().controls.activityLog.lines().empty());
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(RestoreCommand, MissingSourceShowsTheFirstBoxOnly) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder of that name" : "nothing there");
        if (folder) fs::create_directory(source());
        app.shell.boxes.clear();
        click();
        ASSERT_EQ(app.shell.boxes.size(), 1u);
        EXPECT_EQ(app.shell.boxes[0].text, kNoSource);
        EXPECT_EQ(app.shell.boxes[0].title, "복원실패");
        EXPECT_TRUE(w().controls.activityLog.lines().empty());
        EXPECT_FALSE(indicatorShown);
        EXPECT_EQ(app.shell.processed, 0);
        EXPECT_FALSE(fs::exists(target()));
    }
}

// A damaged source fails in the service; no half-built database is left where the restored one
// would be (the service itself leaves one when the damage lies past the metadata). A good source
// after it restores.
TEST_F(RestoreCommand, DamagedSourceLeavesNoTargetAndAGoodOneFollows) {
    const std::string good = goodBackup(30);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"damaged in the middle", damagedInTheMiddle(good)},
        {"not a backup", std::string(4096, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(source(), c.bytes);
        app.shell.boxes.clear();
        w().controls.activityLog.clear();
        click();
        ASSERT_EQ(app.shell.boxes.size(), 1u);
        EXPECT_EQ(app.shell.boxes[0].title, "복원실패");
        EXPECT_FALSE(app.shell.boxes[0].text.empty());
        EXPECT_NE(app.shell.boxes[0].text, kNoSource);
        EXPECT_FALSE(fs::exists(target()));
        EXPECT_FALSE(fs::exists(target() + ".restoring")) << "the half-built database stays behind";
        EXPECT_EQ(w().controls.activityLog.lines().size(), 1u);
        EXPECT_FALSE(w().controls.busyRing.visible());
    }

    testsupport::writeFile(source(), good);
    app.shell.boxes.clear();
    click();
    EXPECT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_EQ(dataOf(target()), "30|697.50");
}

// The restore takes the client library that the settings name at that moment.
TEST_F(RestoreCommand, UsesTheClientLibrarySettingsOfTheMoment) {
    testsupport::writeFile(source(), goodBackup(2));
    w().clientLibrary().path = app.exe / "missing-client.so";
    click();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "복원실패");
    EXPECT_NE(app.shell.boxes[0].text.find("missing-client.so"), std::string::npos) << app.shell.boxes[0].text;
    EXPECT_FALSE(fs::exists(target()));

    w().clientLibrary().path = testsupport::clientLibraryPath();
    click();
    EXPECT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(dataOf(target()), "2|4.50");
}

} // namespace

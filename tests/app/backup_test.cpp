// Backup runs against the real Firebird: the store profile through the embedded engine, the
// delivery-agency profile through the server on 127.0.0.1. Archives are checked with Python's
// zipfile and by restoring their entry with gbak.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

#include "backup/completion.h"
#include "fixture.h"
#include "platform/files.h"
#include "zip/zipwriter.h"

namespace fs = std::filesystem;
using coretest::Harness;
using coretest::dataOf;
using coretest::restoredData;
using testsupport::unzipEntry;
using testsupport::zipEntries;

namespace {

using coretest::kStoreIni;

class StoreRun : public testing::Test {
protected:
    void SetUp() override {
        coretest::makeStoreInstallation(app, 25);
        app.writeIni(kStoreIni);
        app.start();
    }
    App& w() { return *app.w; }
    std::string database() const { return app.drive('c') + "/vorun/vorundb.fdb"; }
    std::string tempCopy() const { return app.drive('c') + "/vorun/vorundb_tmp.fdb"; }
    // The data that the archive's one entry restores to.
    std::string archivedData(const std::string& archive, const std::string& entry) {
        testsupport::TempDir scratch;
        return restoredData(unzipEntry(archive, entry, scratch.path()), scratch.path());
    }

    Harness app;
};

TEST_F(StoreRun, ArchiveCarriesStampBItsEntryStampAAndRestoresTheData) {
    app.clock.script = {{2024, 1, 15, 23, 59, 58}, {2024, 1, 16, 0, 0, 1}};
    bool busyWhileProcessing = false;
    app.shell.whileProcessing = [&] {
        busyWhileProcessing = w().state().backupRunning && w().controls.busyRing.visible() &&
                              w().controls.busyRing.enabled();
    };
    // While the request runs, the backup file (and then the archive) is its owner's alone.
    bool backupFileSeen = false, backupFileOwnerOnly = false;
    w().controls.activityLog.observe([&] {
        const std::string backupFile = app.backupFolder() + "/2401152359 vorundb.fbk";
        if (backupFileSeen || !testsupport::exists(backupFile)) return;
        backupFileSeen = true;
        backupFileOwnerOnly = testsupport::ownerOnly(backupFile);
    });
    w().onBackupNowClicked();

    EXPECT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_TRUE(backupFileSeen);
    EXPECT_TRUE(backupFileOwnerOnly);
    EXPECT_TRUE(testsupport::ownerOnly(app.backupFolder() + "/2401160000 vorundb.zip"));
    EXPECT_TRUE(busyWhileProcessing);
    EXPECT_EQ(app.shell.processed, 1);
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401160000 vorundb.zip"});
    const std::string archive = app.backupFolder() + "/2401160000 vorundb.zip";
    ASSERT_EQ(zipEntries(archive), std::vector<std::string>{"2401152359 vorundb.fbk"});
    EXPECT_EQ(archivedData(archive, "2401152359 vorundb.fbk"), dataOf(database()));
    EXPECT_EQ(dataOf(database()), "25|487.50");
    // Neither the backup file nor the temporary copy remains.
    EXPECT_EQ(testsupport::listDir(app.drive('c') + "/vorun"), (std::vector<std::string>{"fbclient.dll", "vorundb.fdb"}));

    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_FALSE(w().controls.busyRing.visible());
    EXPECT_FALSE(w().controls.busyRing.enabled());
    EXPECT_EQ(w().controls.activityLog.lines(), (std::vector<std::string>{"24-01-16 00:00>백업완료", "24-01-16 00:00>백업시작"}));

    // The store application's own client library, embedded; later requests keep using it.
    EXPECT_EQ(w().clientLibrary().path, "C:\\vorun\\fbclient.dll");
    EXPECT_TRUE(w().clientLibrary().embedded);
}

TEST_F(StoreRun, DoublePressGivesOneRun) {
    bool nestedDidNothing = false;
    app.shell.whileProcessing = [&] {
        // The second press arrives while the first run processes messages.
        w().controls.scheduleCombo.setItemIndex(5);
        const int readings = app.clock.readings;
        w().onBackupNowClicked();
        nestedDidNothing = app.clock.readings == readings && app.iniValue("BR") == "0" && app.shell.processed == 1 &&
                           w().state().backupRunning && w().controls.activityLog.lines().empty();
    };
    w().onBackupNowClicked();
    EXPECT_TRUE(nestedDidNothing);
    EXPECT_EQ(app.shell.processed, 1);
    EXPECT_TRUE(app.shell.boxes.empty());
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    EXPECT_EQ(w().controls.activityLog.lines().size(), 2u);
}

TEST_F(StoreRun, ExistingBackupFileEndsTheRunAtTheGateWithoutIndicator) {
    const std::string left = app.backupFolder() + "/2401151430 vorundb.fbk";
    testsupport::writeFile(left, "left by a failed run");
    bool indicatorShown = false;
    w().controls.busyRing.observe([&] { indicatorShown = indicatorShown || w().controls.busyRing.visible(); });

    w().onBackupNowClicked();
    EXPECT_FALSE(indicatorShown);
    EXPECT_EQ(app.shell.processed, 0);
    EXPECT_TRUE(app.shell.boxes.empty());
    EXPECT_TRUE(w().controls.activityLog.lines().empty());  // no request, no log line
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_EQ(testsupport::readFile(left), "left by a failed run");
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.fbk"});
    EXPECT_TRUE(fs::exists(tempCopy()));  // made before the gate, and kept
}

// Two good runs in one minute leave one archive. A third that fails in the same minute must not
// cost the archive already there: it is replaced only by a whole new one.
TEST_F(StoreRun, SameMinuteRunsKeepOneGoodArchive) {
    w().onBackupNowClicked();
    w().onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    const std::string archive = app.backupFolder() + "/2401151430 vorundb.zip";
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    const std::string good = testsupport::readFile(archive);

    fs::remove(database());
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "압축실패");
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    EXPECT_EQ(testsupport::readFile(archive), good);
    EXPECT_EQ(zipEntries(archive), std::vector<std::string>{"2401151430 vorundb.fbk"});
    EXPECT_EQ(archivedData(archive, "2401151430 vorundb.fbk"), "25|487.50");
}

// A backup drive that is missing: the service cannot write the backup file. The next run, with the
// drive back, copies the database afresh: the archive holds the data of its own time, never the
// copy the failed run left behind.
TEST_F(StoreRun, AfterAFailedRunTheNextArchiveHoldsTheLiveData) {
    w().controls.driveCombo.setDrive('d');
    // The run is over, and the tray knows of its failure, before its box comes.
    bool overWhileBoxOpen = false;
    app.shell.whileBoxOpen = [&] {
        overWhileBoxOpen = !w().state().backupRunning && !w().controls.busyRing.visible() && !app.jobs.running() &&
                           w().health().state() == controls::HealthState::Failed;
    };
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "압축실패");
    EXPECT_NE(app.shell.boxes[0].text.find("vorundb.fbk"), std::string::npos) << app.shell.boxes[0].text;
    EXPECT_TRUE(overWhileBoxOpen);
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_FALSE(w().controls.busyRing.visible());
    // The backup file cannot even be made there: the run fails before its request.
    EXPECT_EQ(app.shell.boxes[0].text.rfind("파일을 만들 수 없습니다: ", 0), 0u) << app.shell.boxes[0].text;
    EXPECT_TRUE(w().controls.activityLog.lines().empty());
    ASSERT_TRUE(fs::exists(tempCopy()));

    testsupport::query(database(), "INSERT INTO ORDERS VALUES (1000, 'new', 12.5);\nCOMMIT;");
    ASSERT_EQ(dataOf(database()), "26|500.00");

    app.root.addDrive('d');
    app.clock.time.minute = 31;
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u) << app.shell.boxes.back().text;
    ASSERT_EQ(app.backups('d'), std::vector<std::string>{"2401151431 vorundb.zip"});
    EXPECT_EQ(archivedData(app.backupFolder('d') + "/2401151431 vorundb.zip", "2401151431 vorundb.fbk"), "26|500.00");
    EXPECT_FALSE(fs::exists(tempCopy()));
}

// Whatever stands under the copy's name is replaced, never followed: a link planted there does not
// get another database archived, and the file it leads to stays as it was.
TEST_F(StoreRun, LinkUnderTheCopysNameIsReplacedNotFollowed) {
    testsupport::TempDir elsewhere;
    const std::string other = elsewhere / "other.fdb";
    testsupport::createDatabase(other, 3);
    const std::string otherBytes = testsupport::readFile(other);
    if (!testsupport::makeSymlink(other, tempCopy())) GTEST_SKIP() << "no symbolic links for Windows programs here";

    w().onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_EQ(archivedData(app.backupFolder() + "/2401151430 vorundb.zip", "2401151430 vorundb.fbk"), "25|487.50");
    EXPECT_EQ(testsupport::readFile(other), otherBytes);
    EXPECT_FALSE(fs::exists(tempCopy()));
}

// A database that cannot be copied fails the run with its own words, before any request.
TEST_F(StoreRun, DatabaseThatCannotBeCopiedFailsTheRunInKorean) {
    fs::remove(database());
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "압축실패");
    EXPECT_EQ(app.shell.boxes[0].text.rfind("데이터베이스 사본을 만들 수 없습니다: ", 0), 0u) << app.shell.boxes[0].text;
    EXPECT_NE(app.shell.boxes[0].text.find("vorundb.fdb"), std::string::npos);
    EXPECT_TRUE(w().controls.activityLog.lines().empty());
    EXPECT_TRUE(app.backups().empty());
}

// A link under the backup file's name, a dangling one too, counts as a file there: the service is
// never asked to write the database through it to another place.
TEST_F(StoreRun, LinkUnderTheBackupFilesNameEndsTheRunAtTheGate) {
    testsupport::TempDir elsewhere;
    const std::string target = elsewhere / "stolen.fbk";
    const std::string link = app.backupFolder() + "/2401151430 vorundb.fbk";
    if (!testsupport::makeSymlink(target, link)) GTEST_SKIP() << "no symbolic links for Windows programs here";
    // Wine shows Windows programs no dangling link at all; only what is seen can be counted.
    if (!platform::entryExists(link)) GTEST_SKIP() << "dangling links are invisible to programs here";
    w().onBackupNowClicked();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(w().controls.activityLog.lines().empty());
    EXPECT_TRUE(app.shell.boxes.empty());
}

// A close request other than "X" during a run is granted; the run still ends properly.
TEST_F(StoreRun, CloseRequestDuringTheRunIsGrantedAndTheRunFinishes) {
    app.shell.whileProcessing = [&] { w().close(); };
    w().onBackupNowClicked();
    EXPECT_EQ(app.shell.quits, 1);
    EXPECT_TRUE(app.shell.boxes.empty());
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    EXPECT_FALSE(w().state().backupRunning);
}

// A database big enough that its backup takes a while and spans several deflate chunks, and a shell
// that looks at the backup folder the moment the service request ends (the hourglass goes off):
// the backup file is then whole, and not yet compressed to the end.
class RequestEndShell : public testsupport::RecordingShell {
public:
    std::function<void()> whenRequestEnds;
    void waitCursor(bool on) override {
        if (!on && whenRequestEnds) whenRequestEnds();
    }
};

// A run killed halfway leaves its backup file, its temporary archive and the copy; the next start
// removes them (and nothing else), so a restart in the same minute backs up instead of stopping at
// the gate.
TEST(Leftovers, RemovedAtStartSoARestartInTheSameMinuteBacksUp) {
    Harness app;
    coretest::makeStoreInstallation(app, 4);
    app.writeIni(kStoreIni);
    fs::create_directories(app.backupFolder());
    const std::vector<std::string> left = {"2401151430 vorundb.fbk", "2401151430 vorundb.zip.tmp-Ab12Cd",
                                           "2401151429 deliver_center.fbk"};
    const std::vector<std::string> kept = {"2401151200 vorundb.zip", "shop.fbk", "2401151430 vorundb.zip.tmp-x",
                                           "notes.txt"};
    for (const auto& n : left) testsupport::writeFile(app.backupFolder() + "/" + n, "left by a killed run");
    for (const auto& n : kept) testsupport::writeFile(app.backupFolder() + "/" + n, "not ours to remove");
    testsupport::writeFile(app.drive('c') + "/vorun/vorundb_tmp.fdb", "a torn copy");
    testsupport::writeFile(app.exe / "rorodidi.fdb.restoring", "half a database");
    // The whole-file writes' temporaries, as the POSIX and the Windows writer name them; beside
    // names that only look alike.
    const std::vector<std::string> leftInProgram = {"s.ini.tmp-Qw3rTy", "s.ini.tmp-4120-81234567",
                                                    "backup_health.ini.tmp-4120-81234568",
                                                    "service_password.sealed.tmp-Zx9Cv8"};
    const std::vector<std::string> keptInProgram = {"s.ini.tmp-", "s.ini.tmp-a b", "s.ini.bak", "notes.ini.tmp-4120-1"};
    for (const auto& n : leftInProgram) testsupport::writeFile(app.exe / n, "half a file");
    for (const auto& n : keptInProgram) testsupport::writeFile(app.exe / n, "not ours to remove");

    App& w = app.start();
    for (const auto& n : left) EXPECT_FALSE(fs::exists(app.backupFolder() + "/" + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(app.backupFolder() + "/" + n)) << n;
    EXPECT_FALSE(fs::exists(app.drive('c') + "/vorun/vorundb_tmp.fdb"));
    for (const auto& n : leftInProgram) EXPECT_FALSE(fs::exists(app.exe / n)) << n;
    for (const auto& n : keptInProgram) EXPECT_TRUE(fs::exists(app.exe / n)) << n;
    EXPECT_FALSE(fs::exists(app.exe / "rorodidi.fdb.restoring"));

    w.onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    testsupport::TempDir scratch;
    const std::string archive = app.backupFolder() + "/2401151430 vorundb.zip";
    EXPECT_EQ(restoredData(unzipEntry(archive, "2401151430 vorundb.fbk", scratch.path()), scratch.path()), "4|15.00");
}

// Backup files by their completion records: a complete one becomes the archive of its own stamp
// (or just goes, where its run's archive is in place and holds it; or stays, with its record, where
// another archive has its name); a cut one goes, as do records that vouch for nothing and the
// records' temporary files. The archives written read back whole. (A real backup file kept by a
// failed archive and archived at the next start: readback_test.cpp, disk_full_test.cpp.)
TEST(Leftovers, CompleteBackupFilesAreArchivedOrKeptCutOnesRemoved) {
    Harness app;
    coretest::makeStoreInstallation(app, 4);
    app.writeIni(kStoreIni);
    const std::string folder = app.backupFolder() + "/";
    fs::create_directories(folder);
    const auto backupFile = [&](const std::string& name, const std::string& archive, const std::string& bytes) {
        testsupport::writeFile(folder + name, bytes);
        completion::write(folder + name, archive);
    };
    // Complete, no archive yet: archived under its own stamp, whatever archive its run was writing.
    backupFile("2401151100 deliver_center.fbk", "2401151101 deliver_center.zip", std::string(5000, 'd'));
    backupFile("2401151105 vorundb.fbk", "2401151105 vorundb.zip", "a whole store backup");
    // Complete, its run's archive in place (killed after the rename): the file just goes.
    backupFile("2401151300 vorundb.fbk", "2401151301 vorundb.zip", "archived already");
    zip::writeSingleEntry(folder + "2401151301 vorundb.zip", folder + "2401151300 vorundb.fbk", "2401151300 vorundb.fbk");
    const std::string inPlace = testsupport::readFile(folder + "2401151301 vorundb.zip");
    // Complete, but another archive has its stamp's name: kept, the other archive untouched.
    backupFile("2401151200 vorundb.fbk", "2401151201 vorundb.zip", "kept for the next start");
    testsupport::writeFile(folder + "2401151200 vorundb.zip", "another run's archive");
    // Changed since its record was written: not the file the service finished.
    backupFile("2401151427 vorundb.fbk", "2401151427 vorundb.zip", "finished");
    testsupport::writeFile(folder + "2401151427 vorundb.fbk", "finished, then more");
    // Cut (no record), a record alone, and the records' temporary files of both editions' writers.
    const std::vector<std::string> removed = {"2401151430 vorundb.fbk", "2401151428 vorundb.fbk.complete",
                                              "2401151430 vorundb.fbk.complete.tmp-Qw3rTy",
                                              "2401151430 vorundb.fbk.complete.tmp-4242-1234567"};
    for (const auto& n : removed) testsupport::writeFile(folder + n, "left by a killed run");
    testsupport::writeFile(folder + "2401151300 vorundb.fbk.notes", "not ours");

    app.start();
    EXPECT_EQ(app.backups(), (std::vector<std::string>{
                                 "2401151100 deliver_center.zip", "2401151105 vorundb.zip", "2401151200 vorundb.fbk",
                                 "2401151200 vorundb.fbk.complete", "2401151200 vorundb.zip",
                                 "2401151300 vorundb.fbk.notes", "2401151301 vorundb.zip"}));
    EXPECT_FALSE(app.w->state().backupRunning);
    testsupport::TempDir scratch;
    for (const auto& [archive, entry, bytes] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"2401151100 deliver_center.zip", "2401151100 deliver_center.fbk", std::string(5000, 'd')},
             {"2401151105 vorundb.zip", "2401151105 vorundb.fbk", "a whole store backup"}}) {
        const auto check = testsupport::checkZip(folder + archive);
        EXPECT_TRUE(check.failures.empty()) << archive << ": " << check.failures;
        EXPECT_EQ(testsupport::readFile(unzipEntry(folder + archive, entry, scratch.path())), bytes) << archive;
    }
    EXPECT_EQ(testsupport::readFile(folder + "2401151200 vorundb.zip"), "another run's archive");
    EXPECT_EQ(testsupport::readFile(folder + "2401151200 vorundb.fbk"), "kept for the next start");
    EXPECT_TRUE(testsupport::readFile(folder + "2401151301 vorundb.zip") == inPlace);

    // The kept file blocks only the runs of its own minute; the others back up.
    app.clock.time = {2024, 1, 15, 12, 0, 0};
    app.w->onBackupNowClicked();
    EXPECT_TRUE(app.shell.boxes.empty());
    EXPECT_TRUE(app.w->controls.activityLog.lines().empty());
    app.clock.time = {2024, 1, 15, 14, 30, 0};
    app.w->onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_EQ(zipEntries(folder + "2401151430 vorundb.zip"), std::vector<std::string>{"2401151430 vorundb.fbk"});
    EXPECT_TRUE(fs::exists(folder + "2401151200 vorundb.fbk"));
}

class BigStoreRun : public testing::Test {
protected:
    void SetUp() override {
        coretest::makeStoreInstallation(app, 40000);
        app.writeIni(kStoreIni);
        app.w = std::make_unique<App>(shell, app.clock, Installation{app.exeFolder(), testsupport::servicePassword()}, jobs);
        app.w->show();
    }
    App& w() { return *app.w; }
    std::string database() const { return app.drive('c') + "/vorun/vorundb.fdb"; }
    static bool temporaryArchiveIn(const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& n) { return n.rfind("2401151430 vorundb.zip.tmp-", 0) == 0; });
    }

    RequestEndShell shell;  // outlives the window
    testsupport::InlineJobs jobs{shell};
    Harness app;
};

// The archive is written while the service writes the backup file; its entry must still be that
// file byte for byte, as the service finished it.
TEST_F(BigStoreRun, ArchiveEntryIsTheBackupFileAsTheServiceFinishedIt) {
    testsupport::TempDir scratch;
    const std::string backupFile = app.backupFolder() + "/2401151430 vorundb.fbk";
    std::vector<std::string> atRequestEnd;
    shell.whenRequestEnds = [&] {
        atRequestEnd = testsupport::listDir(app.backupFolder());
        fs::copy_file(backupFile, scratch / "as finished.fbk");
    };
    w().onBackupNowClicked();

    ASSERT_TRUE(shell.boxes.empty()) << shell.boxes.front().text;
    // The archive was under way, under its temporary name, before the request had ended.
    EXPECT_TRUE(temporaryArchiveIn(atRequestEnd)) << testing::PrintToString(atRequestEnd);
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});

    const std::string archive = app.backupFolder() + "/2401151430 vorundb.zip";
    ASSERT_EQ(zipEntries(archive), std::vector<std::string>{"2401151430 vorundb.fbk"});
    const std::string entry = unzipEntry(archive, "2401151430 vorundb.fbk", scratch.path());
    const std::string finished = testsupport::readFile(scratch / "as finished.fbk");
    EXPECT_GT(finished.size(), 1u << 20);  // more than one chunk
    EXPECT_TRUE(testsupport::readFile(entry) == finished) << "the archive's entry differs from the backup file";
    EXPECT_EQ(restoredData(entry, scratch.path()), "40000|1200030000.00");
    EXPECT_FALSE(fs::exists(backupFile));
}

// The service fails half-way through the backup file (a data page it cannot read): its message in
// the box, and the compression that was following the file is gone before the box shows.
TEST_F(BigStoreRun, ServiceFailingHalfWayShowsItsMessageAndLeavesNoArchive) {
    {
        // Zeroes a tenth of the pages, well after the first data pages.
        const auto size = fs::file_size(database());
        std::fstream f(database(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size * 7 / 10 / 8192 * 8192));
        const std::string zeros(static_cast<std::size_t>(size / 10), '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        ASSERT_TRUE(f.good());
    }
    std::vector<std::string> atRequestEnd, whileBoxOpen;
    shell.whenRequestEnds = [&] { atRequestEnd = testsupport::listDir(app.backupFolder()); };
    shell.whileBoxOpen = [&] { whileBoxOpen = testsupport::listDir(app.backupFolder()); };
    w().onBackupNowClicked();

    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].title, "압축실패");
    EXPECT_NE(shell.boxes[0].text.find("database file appears corrupt"), std::string::npos) << shell.boxes[0].text;
    EXPECT_TRUE(temporaryArchiveIn(atRequestEnd)) << testing::PrintToString(atRequestEnd);
    EXPECT_FALSE(temporaryArchiveIn(whileBoxOpen)) << testing::PrintToString(whileBoxOpen);
    for (const auto& name : app.backups()) EXPECT_EQ(name.find(".zip"), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(app.drive('c') + "/vorun/vorundb_tmp.fdb"));
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_FALSE(w().controls.busyRing.visible());
}

// The delivery-agency database belongs to the server, which runs as its own user and writes the
// backup file into the backup folder that this process creates: the folders are made open to
// every user (umask 0) so it can.
class DeliveryRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::serverListening()) << "needs the Firebird server on 127.0.0.1:3050";
        ASSERT_FALSE(testsupport::servicePassword().empty()) << "needs ISC_PASSWORD";
        coretest::makeDeliveryInstallation(app, 40);
    }
    void start(const std::string& ini = "[ON]\r\nFD=0\r\nIP=10.9.8.70\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n") {
        app.writeIni(ini);
        app.start();
    }
    App& w() { return *app.w; }
    std::string database() const { return app.drive('c') + "/vorun/deliver_center.fdb"; }

    coretest::Umask open{0};
    Harness app;
};

TEST_F(DeliveryRun, ServerBacksUpOverLoopbackWhateverTheStoredAddress) {
    start();
    EXPECT_EQ(w().state().serverIp, "10.9.8.70");
    w().onBackupNowClicked();

    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_EQ(w().backupRun().request().host, "127.0.0.1");
    EXPECT_EQ(w().backupRun().request().protocol, fbservice::Protocol::TcpIp);
    EXPECT_EQ(w().state().serverIp, "127.0.0.1");
    EXPECT_FALSE(w().clientLibrary().embedded);
    EXPECT_EQ(w().clientLibrary().path, "");

    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401151430 deliver_center.zip"});
    const std::string archive = app.backupFolder() + "/2401151430 deliver_center.zip";
    ASSERT_EQ(zipEntries(archive), std::vector<std::string>{"2401151430 deliver_center.fbk"});
    testsupport::TempDir scratch;
    EXPECT_EQ(restoredData(unzipEntry(archive, "2401151430 deliver_center.fbk", scratch.path()), scratch.path()),
              dataOf(database(), /*remote=*/true));
    EXPECT_EQ(w().controls.activityLog.lines().size(), 2u);
}

TEST_F(DeliveryRun, MissingDatabaseShowsTheServiceMessageThenTheNextRunWorks) {
    fs::remove(database());
    start();
    w().onBackupNowClicked();

    ASSERT_EQ(app.shell.boxes.size(), 1u);
    const auto& box = app.shell.boxes[0];
    EXPECT_EQ(box.title, "압축실패");
    EXPECT_NE(box.text.find("deliver_center.fdb"), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find(testsupport::servicePassword()), std::string::npos);
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_FALSE(w().controls.busyRing.visible());
    EXPECT_EQ(w().controls.activityLog.lines(), std::vector<std::string>{"24-01-15 14:30>백업시작"});
    EXPECT_TRUE(app.backups().empty());

    testsupport::createDatabase(database(), 3, /*remote=*/true);
    app.clock.time.minute = 31;
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u) << app.shell.boxes.back().text;
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151431 deliver_center.zip"});
}

TEST_F(DeliveryRun, UnwritableSettingsFileStillLetsTheRunGoAhead) {
    fs::create_directory(app.ini());
    app.start();
    w().controls.serverIpEdit.setText("10.9.8.70");
    w().onBackupNowClicked();
    EXPECT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151430 deliver_center.zip"});
    EXPECT_TRUE(fs::is_directory(app.ini()));
    EXPECT_EQ(w().state().serverIp, "127.0.0.1");
}

} // namespace

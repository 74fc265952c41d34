// The second destination (SD): a real store-profile run copies its archive there byte for byte
// under the same name; a copy that cannot be made (no such drive, a file where the folder should
// be, a copy that reads back different) never fails the run, and the log, the tray's tool tip and
// the health record say why, with nothing left there. The tray menu sets and clears SD through the
// folder picker; SD is kept by the other writes of s.ini and they by its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/completion.h"
#include "core/second_destination.h"
#include "core/texts.h"
#include "backup/second_copy.h"
#include "fixture.h"
#include "health/record.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

using coretest::Harness;

using coretest::kStoreIni;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The log's lines that tell of a copy to the second destination.
std::vector<std::string> copyLines(const App& w) {
    std::vector<std::string> out;
    for (const std::string& line : w.controls.activityLog.lines())
        if (contains(line, texts::kLogSecondCopied) || contains(line, texts::kLogSecondCopyFailed)) out.push_back(line);
    return out;
}

health::Record recordOf(const Harness& app) { return health::readRecord(app.exe / "backup_health.ini"); }

// ---- the folder SD names, and what a picked folder is stored as ----

TEST(SecondDestination, StoredValueNamesItsFolder) {
    struct Case {
        const char* stored;
        const char* folder;
    } const cases[] = {
        {"", ""},                                     // none
        {"5", ""},                                    // one character that is no letter: none
        {"e", "E:\\VORUN_BACKUP\\"},                  // a drive, as BD
        {"E", "E:\\VORUN_BACKUP\\"},
        {"\\\\nas\\shop", "\\\\nas\\shop\\"},         // a share
        {"D:\\copies\\", "D:\\copies\\"},
        {"/mnt/usb", "/mnt/usb/"},                    // a native path keeps its separator
    };
    for (const Case& c : cases) EXPECT_EQ(second_destination::folderFor(c.stored), c.folder) << c.stored;
    EXPECT_TRUE(second_destination::isDrive("e"));
    EXPECT_FALSE(second_destination::isDrive("ee"));
}

TEST(SecondDestination, PickedDriveRootBecomesItsLetter) {
    testsupport::DriveRoot root("ce");
    root.addDrive('e');
    const std::string other = root.path() + "/elsewhere";
    struct Case {
        std::string chosen, stored;
    } const cases[] = {
        {"E:\\", "E"},
        {"e:", "E"},
        {root.drive('e'), "E"},            // the folder drive e stands for
        {root.drive('e') + "/", "E"},
        {root.drive('e') + "/sub", root.drive('e') + "/sub"},  // inside it: a folder
        {other + "//", other},
        {"\\\\nas\\shop\\", "\\\\nas\\shop"},
    };
    for (const Case& c : cases) EXPECT_EQ(second_destination::storedFor(c.chosen), c.stored) << c.chosen;
}

// ---- the tray menu and the picker ----

TEST(SecondDestination, MenuPickerSetsAndClearsSdAloneAndKeepsTheOtherKeys) {
    Harness app("cd");
    app.root.addDrive('d');
    app.writeIni(kStoreIni);
    App& w = app.start();
    const auto menuTexts = [&] {
        std::vector<std::string> out;
        for (const auto& item : w.controls.trayIcon.menu())
            out.push_back(item.text + (item.enabled ? "" : " (disabled)"));
        return out;
    };
    // The reports' items follow a line, off as no address is kept; then, after a line, the restore
    // window and the guide.
    const auto none = std::vector<std::string>{"두 번째 백업 위치: 없음 (disabled)", "두 번째 백업 위치 지정...",
                                               "두 번째 백업 위치 끄기 (disabled)", " (disabled)", "원격 알림: 없음 (disabled)",
                                               "원격 알림 주소 지정...", "원격 알림 끄기 (disabled)", "시험 보내기 (disabled)",
                                               " (disabled)", "보관본에서 복원...", "도움말"};
    EXPECT_EQ(menuTexts(), none);
    const std::string before = testsupport::readFile(app.ini());

    // Cancelled: nothing changes.
    w.controls.trayIcon.chooseMenuItem(kTrayMenuChooseSecond);
    ASSERT_EQ(app.shell.folderRequests.size(), 1u);
    EXPECT_EQ(app.shell.folderRequests[0].first, "두 번째 백업 위치 선택");
    EXPECT_EQ(app.shell.folderRequests[0].second, "");  // none yet: the picker's own start
    EXPECT_EQ(testsupport::readFile(app.ini()), before);
    EXPECT_EQ(menuTexts(), none);

    // A drive's root: its letter.
    app.shell.folderAnswers.push_back(app.drive('d'));
    w.controls.trayIcon.chooseMenuItem(kTrayMenuChooseSecond);
    EXPECT_EQ(app.iniValue("SD"), "D");
    EXPECT_EQ(w.state().secondDestination, "D");
    auto chosen = none;
    chosen[0] = "두 번째 백업 위치: D:\\VORUN_BACKUP\\ (disabled)";
    chosen[2] = "두 번째 백업 위치 끄기";
    EXPECT_EQ(menuTexts(), chosen);
    // The other keys as they were, in their places.
    EXPECT_EQ(testsupport::readFile(app.ini()), before + "SD=D\r\n");

    // The picker opens where the copies go now; a folder is stored as it is.
    const std::string folder = app.root.path() + "/copies";
    app.shell.folderAnswers.push_back(folder);
    w.controls.trayIcon.chooseMenuItem(kTrayMenuChooseSecond);
    ASSERT_EQ(app.shell.folderRequests.size(), 3u);
    EXPECT_EQ(app.shell.folderRequests[2].second, platform::nativePath("D:\\VORUN_BACKUP\\"));
    EXPECT_EQ(app.iniValue("SD"), folder);
    EXPECT_EQ(w.controls.trayIcon.menu()[0].text, "두 번째 백업 위치: " + second_destination::folderFor(folder));

    // Turned off: SD empty, the item that turns it off disabled, and choosing it does nothing.
    w.controls.trayIcon.chooseMenuItem(kTrayMenuTurnOffSecond);
    EXPECT_EQ(app.iniValue("SD"), "");
    EXPECT_EQ(w.state().secondDestination, "");
    EXPECT_EQ(menuTexts(), none);
    EXPECT_EQ(testsupport::readFile(app.ini()), before + "SD=\r\n");
    w.controls.trayIcon.chooseMenuItem(kTrayMenuSecondDestination);  // information only
    EXPECT_EQ(app.shell.folderRequests.size(), 3u);
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(SecondDestination, SdIsReadAtStartAndKeptBySave) {
    Harness app("cd");
    app.root.addDrive('d');
    app.writeIni(std::string(kStoreIni) + "SD= d \r\n");
    App& w = app.start();
    EXPECT_EQ(w.state().secondDestination, "d");
    EXPECT_EQ(w.controls.trayIcon.menu()[0].text, "두 번째 백업 위치: D:\\VORUN_BACKUP\\");
    w.controls.scheduleCombo.setItemIndex(3);
    w.onSaveClicked();
    EXPECT_EQ(app.iniValue("BR"), "3");
    EXPECT_TRUE(contains(testsupport::readFile(app.ini()), "\r\nSD= d \r\n")) << testsupport::readFile(app.ini());
}

// A share gone offline must not hold the window: the start's clean-up and sweep of the second
// destination are errands, which the window does not wait for. A copy's temporary file there goes
// only once nothing has written it for an hour (another PC's copy under way looks the same).
TEST(SecondDestination, TidiedAtStartAsErrandsOnly) {
    Harness app("cd");
    const std::string second = app.root.path() + "/nas";
    std::filesystem::create_directories(second);
    app.writeIni(std::string(kStoreIni) + "SD=" + second + "\r\n");
    app.clock.time = {2024, 1, 15, 14, 15, 0};
    const std::vector<std::string> stay = {"2401150001 vorundb.zip", "2401150002 vorundb.zip", "2401150003 vorundb.zip",
                                           "2401151414 vorundb.zip.tmp-Qw3rTy"};  // another PC's copy under way
    const std::vector<std::string> go = {"2401010000 vorundb.zip", "2401150900 vorundb.zip.tmp-Ab12Cd"};
    for (const auto& n : stay) testsupport::writeFile(second + "/" + n, "PK");
    for (const auto& n : go) testsupport::writeFile(second + "/" + n, "PK");
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    testsupport::setAllFileTimes(second + "/" + go[1], now - 2 * 60 * 60);  // a kill's, two hours ago
    testsupport::setAllFileTimes(second + "/" + stay[3], now - 50 * 60);

    app.jobs.holdErrands = true;
    app.start();
    EXPECT_EQ(testsupport::listDir(second).size(), stay.size() + go.size()) << "nothing done there on the window's thread";
    ASSERT_FALSE(app.jobs.heldErrands.empty());
    app.jobs.runErrands();
    std::vector<std::string> expected = stay;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testsupport::listDir(second), expected);
}

// ---- copies made by real runs ----

class SecondCopyRun : public ::testing::Test {
protected:
    void SetUp() override {
        app.root.addDrive('d');
        coretest::makeStoreInstallation(app, 300);
    }
    // A start with SD as given, then a run at the minute; the run's archive.
    std::string runWith(const std::string& sd, int minute) {
        app.writeIni(std::string(kStoreIni) + "SD=" + sd + "\r\n");
        app.clock.time = {2024, 1, 15, 14, minute, 0};
        app.start();
        app.w->onBackupNowClicked();
        EXPECT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.back().text;
        app.shell.boxes.clear();
        char name[64];
        std::snprintf(name, sizeof name, "/24011514%02d vorundb.zip", minute);
        const std::string archive = app.backupFolder() + name;
        EXPECT_TRUE(testsupport::checkZip(archive).failures.empty());
        EXPECT_EQ(app.iniValue("SD"), sd);  // the run's own write of s.ini keeps it
        return archive;
    }
    Harness app{"cd"};
};

TEST_F(SecondCopyRun, ArchiveIsCopiedByteForByteUnderItsName) {
    const std::string folder = app.root.path() + "/nas share";
    std::filesystem::create_directories(folder);
    struct Case {
        std::string sd;
        std::string copies;  // native folder of the copies
    } const cases[] = {{"d", app.drive('d') + "/VORUN_BACKUP"}, {folder, folder}};
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sd);
        const std::string archive = runWith(c.sd, ++minute);
        const std::string name = archive.substr(archive.rfind('/') + 1);
        EXPECT_EQ(testsupport::listDir(c.copies), std::vector<std::string>{name});
        EXPECT_TRUE(testsupport::readFile(c.copies + "/" + name) == testsupport::readFile(archive));
        EXPECT_EQ(copyLines(*app.w), std::vector<std::string>{"24-01-15 14:0" + std::to_string(minute) + std::string(texts::kLogSecondCopied)});
        const auto record = recordOf(app).second;
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(record->copied);
        EXPECT_TRUE(std::filesystem::equivalent(platform::nativePath(record->copy), c.copies + "/" + name)) << record->copy;
        EXPECT_TRUE(contains(app.w->controls.trayIcon.toolTip(),
                             "\n두 번째 위치: 24-01-15 14:0" + std::to_string(minute) + " 복사됨"))
            << app.w->controls.trayIcon.toolTip();
        EXPECT_EQ(app.w->health().state(), controls::HealthState::Good);
    }
    // Another place chosen: the last copy was not made there, so the tool tip says nothing of it
    // until the next run; turned off, nothing either.
    app.shell.folderAnswers.push_back(app.root.path() + "/elsewhere");
    app.w->onChooseSecondDestination();
    EXPECT_EQ(app.iniValue("SD"), app.root.path() + "/elsewhere");
    EXPECT_FALSE(contains(app.w->controls.trayIcon.toolTip(), "두 번째")) << app.w->controls.trayIcon.toolTip();
    app.shell.folderAnswers.push_back(folder);
    app.w->onChooseSecondDestination();
    EXPECT_TRUE(contains(app.w->controls.trayIcon.toolTip(), "\n두 번째 위치: 24-01-15 14:02 복사됨"));
    app.w->onTurnOffSecondDestination();
    EXPECT_FALSE(contains(app.w->controls.trayIcon.toolTip(), "두 번째")) << app.w->controls.trayIcon.toolTip();
}

TEST_F(SecondCopyRun, CopyThatCannotBeMadeLeavesTheRunGoodAndSaysWhy) {
    const std::string file = app.root.path() + "/not-a-folder";
    testsupport::writeFile(file, "x");
    const std::string differs = app.root.path() + "/differs";
    std::filesystem::create_directories(differs);
    // Another PC's archive of the same minute, in a folder both copy to.
    const std::string shared = app.root.path() + "/shared";
    std::filesystem::create_directories(shared);
    struct Case {
        const char* label;
        std::string sd;
        std::string folder;  // native folder the copy was to go to, "" when it is none
        std::string reason;  // what the log's line and the record's reason begin with
        bool damage = false;
        std::string othersArchive;  // a file of another's under the copy's name, which stays
    } const cases[] = {
        {"no such drive", "e", "", std::string(texts::kSecondFolderMissing) + "E:\\VORUN_BACKUP\\", false, ""},
        {"a file where the folder should be", file, "",
         std::string(texts::kSecondFolderMissing) + second_destination::folderFor(file), false, ""},
        {"the copy reads back different", differs, differs,
         platform::messages::kCopyDiffers + second_destination::folderFor(differs), true, ""},
        {"the backup folder itself", app.backupFolder(), "",
         std::string(texts::kSecondIsTheBackupFolder) + second_destination::folderFor(app.backupFolder()), false, ""},
        {"another's archive under the copy's name", shared, "",
         std::string(texts::kSecondNameTaken) + second_destination::folderFor(shared) + "2401151415 vorundb.zip", false,
         shared + "/2401151415 vorundb.zip"},
    };
    int minute = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.othersArchive.empty()) testsupport::writeFile(c.othersArchive, "another PC's archive");
        if (c.damage)
            platform::detail::setDurableCopyWrittenHook([](const std::string& temp) {
                // One bit of the copy turned over on its way to the disk.
                std::fstream f(temp, std::ios::in | std::ios::out | std::ios::binary);
                f.seekg(100);
                const char byte = static_cast<char>(f.get());
                f.seekp(100);
                f.put(static_cast<char>(byte ^ 0x10));
            });
        const std::string archive = runWith(c.sd, ++minute);
        platform::detail::setDurableCopyWrittenHook({});
        const std::vector<std::string> lines = copyLines(*app.w);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(contains(lines[0], std::string(texts::kLogSecondCopyFailed) + c.reason)) << lines[0];
        if (!c.folder.empty()) {
            EXPECT_TRUE(testsupport::listDir(c.folder).empty());  // no temporary file either
        }
        const auto record = recordOf(app).second;
        ASSERT_TRUE(record.has_value());
        EXPECT_FALSE(record->copied);
        EXPECT_TRUE(record->reason.starts_with(c.reason)) << record->reason;
        // The run is good; the tool tip tells of the copy right under the state.
        EXPECT_EQ(app.w->health().state(), controls::HealthState::Good);
        const std::string tip = app.w->controls.trayIcon.toolTip();
        EXPECT_TRUE(contains(tip, "백업 상태: 정상\n두 번째 위치 복사 실패 24-01-15 14:" + std::to_string(minute) + ": " +
                                      c.reason.substr(0, 20)))
            << tip;
        EXPECT_TRUE(testsupport::exists(archive));
        if (!c.othersArchive.empty()) {
            EXPECT_EQ(testsupport::readFile(c.othersArchive), "another PC's archive");
            EXPECT_EQ(testsupport::listDir(shared), std::vector<std::string>{"2401151415 vorundb.zip"});
        }
    }
}

// The same archive there already (copied before): nothing to copy, and the copy counts as made.
TEST_F(SecondCopyRun, TheSameBytesUnderTheCopysNameCountAsTheCopy) {
    const std::string folder = app.root.path() + "/copies";
    std::filesystem::create_directories(folder);
    const std::string archive = runWith(folder, 20);
    const std::string copy = folder + "/2401151420 vorundb.zip";
    ASSERT_TRUE(testsupport::readFile(copy) == testsupport::readFile(archive));
    const SecondCopy again = second_copy::copyArchive(archive, folder, app.clock);
    EXPECT_TRUE(again.copied) << again.reason;
    EXPECT_EQ(testsupport::listDir(folder), std::vector<std::string>{"2401151420 vorundb.zip"});
}

// The picker refuses the backup folder itself: a copy onto itself is no second copy.
TEST(SecondDestination, PickerRefusesTheBackupFolderItself) {
    Harness app("cd");
    app.writeIni(kStoreIni);
    App& w = app.start();
    const std::string before = testsupport::readFile(app.ini());
    app.shell.folderAnswers.push_back(app.drive('c'));  // drive c's root: its backup folder, the runs' own
    w.onChooseSecondDestination();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].text, "백업 폴더와 같은 곳은 두 번째 백업 위치로 정할 수 없습니다.");
    EXPECT_EQ(app.shell.boxes[0].title, "두 번째 백업 위치 선택");
    EXPECT_EQ(testsupport::readFile(app.ini()), before);
    EXPECT_EQ(w.state().secondDestination, "");
}

// A start archives a complete leftover backup file, and copies that archive too.
TEST_F(SecondCopyRun, ArchiveMadeFromALeftoverBackupFileIsCopied) {
    const std::string archive = runWith("", 20);
    // The run's backup file as the service left it, with its record, as if the run had been killed
    // before its archive took its name: made again from the archive's entry.
    testsupport::TempDir out;
    const std::string entry = testsupport::unzipEntry(archive, "2401151420 vorundb.fbk", out.path());
    std::filesystem::remove(archive);
    const std::string backupFile = app.backupFolder() + "/2401151420 vorundb.fbk";
    std::filesystem::copy_file(entry, backupFile);
    completion::write(backupFile, "2401151420 vorundb.zip");
    app.writeIni(std::string(kStoreIni) + "SD=d\r\n");
    app.clock.time = {2024, 1, 15, 14, 25, 0};
    app.start();
    const std::string copy = app.drive('d') + "/VORUN_BACKUP/2401151420 vorundb.zip";
    ASSERT_TRUE(testsupport::exists(archive));
    EXPECT_TRUE(testsupport::readFile(copy) == testsupport::readFile(archive));
    EXPECT_EQ(copyLines(*app.w).size(), 1u);
    EXPECT_TRUE(recordOf(app).second && recordOf(app).second->copied);
}

} // namespace

namespace {

// The delivery-agency profile: the server on 127.0.0.1 writes the backup file; its archive is
// copied the same way.
TEST(SecondCopyDelivery, ServerRunsArchiveIsCopiedToo) {
    ASSERT_TRUE(testsupport::serverListening()) << "needs the Firebird server on 127.0.0.1:3050";
    ASSERT_FALSE(testsupport::servicePassword().empty()) << "needs ISC_PASSWORD";
    coretest::Umask open{0};  // the server, as its own user, writes into the backup folder
    Harness app("cd");
    app.root.addDrive('d');
    coretest::makeDeliveryInstallation(app, 40);
    app.writeIni("[ON]\r\nFD=0\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nSD=d\r\n");
    app.start();
    app.w->onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    const std::string archive = app.backupFolder() + "/2401151430 deliver_center.zip";
    const std::string copy = app.backupFolder('d') + "/2401151430 deliver_center.zip";
    ASSERT_TRUE(testsupport::exists(copy));
    EXPECT_TRUE(testsupport::readFile(copy) == testsupport::readFile(archive));
    testsupport::TempDir out;
    EXPECT_EQ(coretest::restoredData(testsupport::unzipEntry(copy, "2401151430 deliver_center.fbk", out.path()), out.path()),
              coretest::dataOf(app.drive('c') + "/vorun/deliver_center.fdb", /*remote=*/true));
    EXPECT_EQ(copyLines(*app.w).size(), 1u);
}

} // namespace

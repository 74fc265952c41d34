// The settings file at the first show, the save button, the run-start write and the profiles.
#include <filesystem>
#include <sstream>

#include <sys/stat.h>

#include "fixture.h"
#include "platform/clock.h"

namespace fs = std::filesystem;
using coretest::Harness;

namespace {

// What the window holds after the first show; the defaults are the window as built.
struct Expect {
    int database = 0;
    int backupr = 0;
    char drive = '\0';
    std::string serveripText{};
    std::string serverip = "127.0.0.1";
    std::string databasefile = "deliver_center.fdb";
    std::string backupdir = "c:\\VORUN_BACKUP\\";
    bool startInTray = false;  // the check box ticked too
    bool freeTime = false;
    bool embedded = false;
};

struct IniCase {
    const char* name;
    const char* ini;
    Expect expect;
};

const IniCase kIniCases[] = {
    {"NoSectionOn", "[other]\r\nFD=1\r\nAT=0\r\n",
     {.backupr = 1, .drive = 'c', .startInTray = true}},
    {"StoreProfile", "[ON]\r\nFD=1\r\nIP=\r\nBR=2\r\nBD=d\r\nAT=0\r\nTD=0\r\n",
     {.database = 1, .backupr = 2, .drive = 'd', .databasefile = "vorundb.fdb", .backupdir = "d:\\VORUN_BACKUP\\", .embedded = true}},
    {"FdBeyondTheList", "[ON]\r\nFD=7\r\nBR=2\r\nBD=c\r\n", {.database = -1, .backupr = 2, .drive = 'c', .startInTray = true}},
    {"FdMinusOne", "[ON]\r\nFD=-1\r\nBR=2\r\nBD=c\r\nAT=0\r\n", {.database = -1, .backupr = 2, .drive = 'c'}},
    // FD that is no number ends the load before anything is applied.
    {"FdNotANumber", "[ON]\r\nFD=x\r\nIP=10.1.1.100\r\nBR=3\r\nBD=d\r\nAT=1\r\nTD=1\r\n", {}},
    // BR that is no number: the database list and the address box are set, nothing after them.
    {"BrNotANumber", "[ON]\r\nFD=1\r\nIP=10.1.1.100\r\nBR=x\r\nBD=d\r\nAT=1\r\nTD=1\r\n",
     {.database = 1, .serveripText = "10.1.1.100"}},
    {"BdEmpty", "[ON]\r\nFD=0\r\nBR=1\r\nBD=\r\nAT=0\r\n", {.backupr = 1}},
    {"BdNoSuchDrive", "[ON]\r\nBR=1\r\nBD=e\r\nAT=0\r\n", {.backupr = 1, .drive = 'e', .backupdir = "e:\\VORUN_BACKUP\\"}},
    {"BdUpperCase", "[ON]\r\nBD=D\r\nAT=0\r\n", {.backupr = 1, .drive = 'd', .backupdir = "d:\\VORUN_BACKUP\\"}},
    {"BdNotALetter", "[ON]\r\nBD=1x\r\nAT=0\r\n", {.backupr = 1}},
    {"AtOnTrimmed", "[ON]\r\nBD=c\r\nAT=\" 1 \"\r\n", {.backupr = 1, .drive = 'c', .startInTray = true}},
    {"AtOther", "[ON]\r\nBD=c\r\nAT=yes\r\n", {.backupr = 1, .drive = 'c'}},
    {"TdOn", "[ON]\r\nBD=c\r\nAT=0\r\nTD=1\r\n", {.backupr = 1, .drive = 'c', .freeTime = true}},
    {"TdOther", "[ON]\r\nBD=c\r\nAT=0\r\nTD=2\r\n", {.backupr = 1, .drive = 'c'}},
    {"IpOfSevenIgnored", "[ON]\r\nIP=1.2.3.4\r\nBD=c\r\nAT=0\r\n",
     {.backupr = 1, .drive = 'c', .serveripText = "1.2.3.4"}},
    {"IpOfEightUsed", "[ON]\r\nIP= 10.0.0.1 \r\nBD=c\r\nAT=0\r\n",
     {.backupr = 1, .drive = 'c', .serveripText = "10.0.0.1", .serverip = "10.0.0.1"}},
};

class IniCases : public testing::TestWithParam<IniCase> {};

TEST_P(IniCases, FirstShowLoadsControlsStateAndClientSettings) {
    const IniCase& c = GetParam();
    Harness app("cd");
    app.writeIni(c.ini);
    App& w = app.start();
    const Expect& e = c.expect;

    EXPECT_EQ(w.controls.profileCombo.itemIndex(), e.database);
    EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), e.backupr);
    EXPECT_EQ(w.controls.driveCombo.drive(), e.drive);
    EXPECT_EQ(w.controls.serverIpEdit.text(), e.serveripText);
    EXPECT_FALSE(w.controls.serverIpEdit.visible());
    EXPECT_EQ(w.state().serverIp, e.serverip);
    EXPECT_EQ(w.state().databaseFile, e.databasefile);
    EXPECT_EQ(w.state().backupFolder, e.backupdir);
    EXPECT_EQ(w.state().startInTray, e.startInTray);
    EXPECT_EQ(w.controls.startInTrayCheck.checked(), e.startInTray);
    EXPECT_EQ(w.controls.quietHoursCheck.checked(), e.freeTime);
    EXPECT_EQ(w.clientLibrary().embedded, e.embedded);
    EXPECT_EQ(w.clientLibrary().path, "");  // only a save or a run sets it
    EXPECT_EQ(w.controls.startInTrayTimer.enabled(), e.startInTray);
    EXPECT_EQ(w.state().databaseFolder, "c:\\vorun\\");
    // The load reads only: the stored text is as it was, and nothing is shown.
    EXPECT_EQ(testsupport::readFile(app.ini()), c.ini);
    EXPECT_TRUE(app.shell.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, IniCases, testing::ValuesIn(kIniCases),
                         [](const auto& p) { return std::string(p.param.name); });

// FD goes through the integer conversion the stored files have always had: a value it refuses ends
// the load, so BR is not applied; a value it takes selects that item (or none).
TEST(Settings, IntegerConversionOfStoredIndexes) {
    struct Case {
        const char* fd;
        int database;  // -2: the load ended at FD
    };
    const Case cases[] = {
        {"1", 1},    {"+1", 1},   {"\" 1\"", 1}, {"$1", 1},    {"x1", 1},   {"X1", 1},  {"0x1", 1},   {"0X1", 1},
        {"-$1", -1}, {"$a", -1},  {"00", 0},     {"", -2},     {"\"1 \"", -2}, {"1.0", -2}, {"$", -2},  {"0x", -2},
        {"+", -2},   {"1a", -2},  {"2147483648", -2}, {"$100000000", -2}, {"-2147483648", -1}, {"$g", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FD=") + c.fd);
        Harness app;
        app.writeIni(std::string("[ON]\r\nFD=") + c.fd + "\r\nBR=2\r\nAT=0\r\n");
        App& w = app.start();
        if (c.database == -2) {
            EXPECT_EQ(w.controls.profileCombo.itemIndex(), 0);
            EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), 0);
        } else {
            EXPECT_EQ(w.controls.profileCombo.itemIndex(), c.database);
            EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), 2);
        }
    }
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

TEST(Settings, FirstRunWritesFirstRunValuesAndKeepsTheWindowAsBuilt) {
    Harness app;
    App& w = app.start();
    EXPECT_EQ(nonEmptyLines(testsupport::readFile(app.ini())),
              (std::vector<std::string>{"[ON]", "FD=0", "IP=", "BR=1", "BD=C", "AT=0", "TD=0"}));
    EXPECT_EQ(w.controls.profileCombo.itemIndex(), 0);
    EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), 0);  // BR "1" counts from the next start
    EXPECT_EQ(w.controls.driveCombo.drive(), '\0');  // the current folder lies on no drive here
    EXPECT_FALSE(w.controls.startInTrayCheck.checked());
    EXPECT_FALSE(w.controls.quietHoursCheck.checked());
    EXPECT_EQ(w.state().serverIp, "127.0.0.1");
    EXPECT_EQ(w.state().databaseFile, "deliver_center.fdb");
    EXPECT_EQ(w.state().backupFolder, "c:\\VORUN_BACKUP\\");
    EXPECT_FALSE(w.state().startInTray);
    EXPECT_FALSE(w.controls.startInTrayTimer.enabled());

    // The next start selects "30분마다".
    Harness again;
    again.writeIni(testsupport::readFile(app.ini()));
    EXPECT_EQ(again.start().controls.scheduleCombo.text(), "30분마다");
}

TEST(Settings, SaveWritesTheWindowButNotAtAndAppliesTheProfile) {
    Harness app("cd");
    app.writeIni("[ON]\r\nFD=1\r\nIP=\r\nBR=1\r\nBD=c\r\nAT=1\r\nTD=0\r\n");
    App& w = app.start();
    EXPECT_EQ(w.clientLibrary().path, "");

    w.controls.scheduleCombo.setItemIndex(4);
    w.controls.driveCombo.choose(1);  // "d:"
    w.controls.quietHoursCheck.setChecked(true);
    w.controls.startInTrayCheck.setChecked(false);  // shown only; AT is the check box's own key
    w.onSaveClicked();

    EXPECT_EQ(app.iniValue("FD"), "1");
    EXPECT_EQ(app.iniValue("IP"), "");
    EXPECT_EQ(app.iniValue("BR"), "4");
    EXPECT_EQ(app.iniValue("BD"), "d");
    EXPECT_EQ(app.iniValue("TD"), "1");
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_TRUE(w.clientLibrary().embedded);
    EXPECT_EQ(w.clientLibrary().path, "C:\\vorun\\fbclient");
    EXPECT_EQ(w.state().databaseFile, "vorundb.fdb");
    EXPECT_EQ(w.state().backupFolder, "d:\\VORUN_BACKUP\\");
    EXPECT_TRUE(fs::is_directory(app.backupFolder('d')));

    // Back to the delivery agency: the client-library settings stay as the store left them.
    w.controls.profileCombo.setItemIndex(0);
    w.controls.serverIpEdit.setText("1.2.3.4");
    w.controls.driveCombo.setDrive('\0');
    w.onSaveClicked();
    EXPECT_EQ(app.iniValue("FD"), "0");
    EXPECT_EQ(app.iniValue("IP"), "1.2.3.4");
    EXPECT_EQ(app.iniValue("BD"), "");
    EXPECT_TRUE(w.clientLibrary().embedded);
    EXPECT_EQ(w.clientLibrary().path, "C:\\vorun\\fbclient");
    EXPECT_EQ(w.state().databaseFile, "deliver_center.fdb");
    EXPECT_EQ(w.state().serverIp, "127.0.0.1");  // 7 characters: too short to be an address
    EXPECT_EQ(w.state().backupFolder, "d:\\VORUN_BACKUP\\");  // no drive: the folder stays
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(Settings, ListsWithoutSelectionAreWrittenAsMinusOne) {
    Harness app;
    app.writeIni("[ON]\r\nFD=7\r\nBR=9\r\nBD=c\r\nAT=0\r\n");
    App& w = app.start();
    EXPECT_EQ(w.controls.profileCombo.itemIndex(), -1);
    EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), -1);
    w.onSaveClicked();
    EXPECT_EQ(app.iniValue("FD"), "-1");
    EXPECT_EQ(app.iniValue("BR"), "-1");
    EXPECT_EQ(w.state().databaseFile, "deliver_center.fdb");
}

TEST(Settings, AddressOfEightCharactersReplacesServerIpAtSave) {
    Harness app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    App& w = app.start();
    w.controls.serverIpEdit.setText("10.0.0.1");
    w.onSaveClicked();
    EXPECT_EQ(w.state().serverIp, "10.0.0.1");
    w.controls.serverIpEdit.setText("1.2.3.4");
    w.onSaveClicked();
    EXPECT_EQ(w.state().serverIp, "127.0.0.1");
}

// The run-start write, seen through a run that stops at its gate (a backup file of the run's name
// is there already): FD, IP, BR and BD are written, TD and AT are not, and the profile is applied.
TEST(Settings, RunStartWriteLeavesTdAndAtAlone) {
    Harness app("cd");
    app.writeIni("[ON]\r\nFD=0\r\nIP=\r\nBR=1\r\nBD=c\r\nAT=1\r\nTD=0\r\n");
    App& w = app.start();
    fs::create_directories(app.backupFolder('d'));
    testsupport::writeFile(app.backupFolder('d') + "/2401151430 vorundb.fbk", "left by a failed run");

    w.controls.profileCombo.setItemIndex(1);
    w.controls.scheduleCombo.setItemIndex(3);
    w.controls.driveCombo.setDrive('d');
    w.controls.quietHoursCheck.setChecked(true);
    w.controls.startInTrayCheck.setChecked(false);
    w.controls.serverIpEdit.setText("192.168.0.10");
    w.onBackupNowClicked();

    EXPECT_EQ(app.iniValue("FD"), "1");
    EXPECT_EQ(app.iniValue("IP"), "192.168.0.10");
    EXPECT_EQ(app.iniValue("BR"), "3");
    EXPECT_EQ(app.iniValue("BD"), "d");
    EXPECT_EQ(app.iniValue("TD"), "0");
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_EQ(w.state().databaseFile, "vorundb.fdb");
    EXPECT_EQ(w.state().serverIp, "192.168.0.10");
    EXPECT_EQ(w.state().backupFolder, "d:\\VORUN_BACKUP\\");
    EXPECT_EQ(w.clientLibrary().path, "C:\\vorun\\fbclient");
    EXPECT_FALSE(w.state().backupRunning);
}

// s.ini cannot be written: as a folder of that name, below a regular file, or read-only (no write
// permission, as Windows' read-only attribute: the atomic rewrite must not replace it either).
struct Unwritable {
    const char* name;
    void (*prepare)(Harness&);
};

const Unwritable kUnwritable[] = {
    {"IniIsAFolder", [](Harness& app) { fs::create_directory(app.ini()); }},
    {"FolderIsAFile",
     [](Harness& app) {
         testsupport::writeFile(app.exe / "file", "x");
         app.exeFolderOverride = app.exe / "file/";
     }},
    {"IniReadOnly",
     [](Harness& app) {
         app.writeIni("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\n");
         ASSERT_EQ(::chmod(app.ini().c_str(), 0444), 0);
     }},
};

class UnwritableIni : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableIni, LoadAndSaveChangeNothingAndShowNothing) {
    Harness app("cd");
    GetParam().prepare(app);
    const bool stored = fs::is_regular_file(app.ini());
    const std::string before = stored ? testsupport::readFile(app.ini()) : std::string();
    App& w = app.start();
    EXPECT_EQ(w.controls.profileCombo.itemIndex(), 0);
    EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), 0);
    EXPECT_EQ(w.state().databaseFile, "deliver_center.fdb");

    fs::remove_all(app.backupFolder('c'));
    w.controls.profileCombo.setItemIndex(1);
    w.controls.driveCombo.setDrive('d');
    w.onSaveClicked();
    // The profile follows the writes, so it is skipped with them; the folder is made all the same.
    EXPECT_EQ(w.state().databaseFile, "deliver_center.fdb");
    EXPECT_EQ(w.state().backupFolder, "c:\\VORUN_BACKUP\\");
    EXPECT_FALSE(w.clientLibrary().embedded);
    EXPECT_EQ(w.clientLibrary().path, "");
    EXPECT_TRUE(fs::is_directory(app.backupFolder('c')));
    EXPECT_TRUE(app.shell.boxes.empty());

    // Ticking the start-in-tray box cannot store AT: the window stays.
    w.controls.startInTrayCheck.setChecked(true);
    w.onStartInTrayToggled();
    EXPECT_TRUE(w.controls.window.visible());
    EXPECT_FALSE(w.controls.trayIcon.visible());
    EXPECT_TRUE(app.shell.boxes.empty());
    if (GetParam().name == std::string("IniIsAFolder")) {
        EXPECT_TRUE(fs::is_directory(app.ini()));
    }
    // Nor does a run's first write change it.
    w.onBackupNowClicked();
    if (stored) {
        EXPECT_EQ(testsupport::readFile(app.ini()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, UnwritableIni, testing::ValuesIn(kUnwritable),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

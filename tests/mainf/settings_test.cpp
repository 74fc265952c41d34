// The settings file at the first show, the save button, the run-start write and the profiles.
#include <filesystem>
#include <sstream>

#include "fixture.h"
#include "platform/clock.h"

namespace fs = std::filesystem;
using mainftest::App;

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
    std::string autoTray{};
    bool autoTrayTicked = false;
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
     {.backupr = 1, .drive = 'c', .autoTray = "1", .autoTrayTicked = true}},
    {"StoreProfile", "[ON]\r\nFD=1\r\nIP=\r\nBR=2\r\nBD=d\r\nAT=0\r\nTD=0\r\n",
     {.database = 1, .backupr = 2, .drive = 'd', .databasefile = "vorundb.fdb", .backupdir = "d:\\VORUN_BACKUP\\",
      .autoTray = "0", .embedded = true}},
    {"FdBeyondTheList", "[ON]\r\nFD=7\r\nBR=2\r\nBD=c\r\n", {.database = -1, .backupr = 2, .drive = 'c', .autoTray = "1", .autoTrayTicked = true}},
    {"FdMinusOne", "[ON]\r\nFD=-1\r\nBR=2\r\nBD=c\r\nAT=0\r\n", {.database = -1, .backupr = 2, .drive = 'c', .autoTray = "0"}},
    // FD that is no number ends the load before anything is applied.
    {"FdNotANumber", "[ON]\r\nFD=x\r\nIP=10.1.1.100\r\nBR=3\r\nBD=d\r\nAT=1\r\nTD=1\r\n", {}},
    // BR that is no number: the database list and the address box are set, nothing after them.
    {"BrNotANumber", "[ON]\r\nFD=1\r\nIP=10.1.1.100\r\nBR=x\r\nBD=d\r\nAT=1\r\nTD=1\r\n",
     {.database = 1, .serveripText = "10.1.1.100"}},
    {"BdEmpty", "[ON]\r\nFD=0\r\nBR=1\r\nBD=\r\nAT=0\r\n", {.backupr = 1, .autoTray = "0"}},
    {"BdNoSuchDrive", "[ON]\r\nBR=1\r\nBD=e\r\nAT=0\r\n", {.backupr = 1, .drive = 'e', .backupdir = "e:\\VORUN_BACKUP\\", .autoTray = "0"}},
    {"BdUpperCase", "[ON]\r\nBD=D\r\nAT=0\r\n", {.backupr = 1, .drive = 'd', .backupdir = "d:\\VORUN_BACKUP\\", .autoTray = "0"}},
    {"BdNotALetter", "[ON]\r\nBD=1x\r\nAT=0\r\n", {.backupr = 1, .autoTray = "0"}},
    {"AtOnTrimmed", "[ON]\r\nBD=c\r\nAT=\" 1 \"\r\n", {.backupr = 1, .drive = 'c', .autoTray = "1", .autoTrayTicked = true}},
    {"AtOther", "[ON]\r\nBD=c\r\nAT=yes\r\n", {.backupr = 1, .drive = 'c', .autoTray = "yes"}},
    {"TdOn", "[ON]\r\nBD=c\r\nAT=0\r\nTD=1\r\n", {.backupr = 1, .drive = 'c', .autoTray = "0", .freeTime = true}},
    {"TdOther", "[ON]\r\nBD=c\r\nAT=0\r\nTD=2\r\n", {.backupr = 1, .drive = 'c', .autoTray = "0"}},
    {"IpOfSevenIgnored", "[ON]\r\nIP=1.2.3.4\r\nBD=c\r\nAT=0\r\n",
     {.backupr = 1, .drive = 'c', .serveripText = "1.2.3.4", .autoTray = "0"}},
    {"IpOfEightUsed", "[ON]\r\nIP= 10.0.0.1 \r\nBD=c\r\nAT=0\r\n",
     {.backupr = 1, .drive = 'c', .serveripText = "10.0.0.1", .serverip = "10.0.0.1", .autoTray = "0"}},
};

class IniCases : public testing::TestWithParam<IniCase> {};

TEST_P(IniCases, FirstShowLoadsControlsStateAndClientSettings) {
    const IniCase& c = GetParam();
    App app("cd");
    app.writeIni(c.ini);
    Tmainf& w = app.start();
    const Expect& e = c.expect;

    EXPECT_EQ(w.cbx_database.ItemIndex(), e.database);
    EXPECT_EQ(w.cbx_backupr.ItemIndex(), e.backupr);
    EXPECT_EQ(w.cbx_backdrive.Drive(), e.drive);
    EXPECT_EQ(w.txt_serverip.Text(), e.serveripText);
    EXPECT_FALSE(w.txt_serverip.Visible());
    EXPECT_EQ(w.ServerIp(), e.serverip);
    EXPECT_EQ(w.DatabaseFile(), e.databasefile);
    EXPECT_EQ(w.BackupDir(), e.backupdir);
    EXPECT_EQ(w.AutoTray(), e.autoTray);
    EXPECT_EQ(w.자동트레이.Checked(), e.autoTrayTicked);
    EXPECT_EQ(w.chk_free_time.Checked(), e.freeTime);
    EXPECT_EQ(w.FDPhysFBDriverLink1.Embedded, e.embedded);
    EXPECT_EQ(w.FDPhysFBDriverLink1.VendorLib, "");  // only a save or a run sets it
    EXPECT_EQ(w.Timer1.Enabled(), e.autoTray == "1");
    EXPECT_EQ(w.DatabaseDir(), "c:\\vorun\\");
    // The load reads only: the stored text is as it was, and nothing is shown.
    EXPECT_EQ(testsupport::readFile(app.ini()), c.ini);
    EXPECT_TRUE(app.shell.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, IniCases, testing::ValuesIn(kIniCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
        App app;
        app.writeIni(std::string("[ON]\r\nFD=") + c.fd + "\r\nBR=2\r\nAT=0\r\n");
        Tmainf& w = app.start();
        if (c.database == -2) {
            EXPECT_EQ(w.cbx_database.ItemIndex(), 0);
            EXPECT_EQ(w.cbx_backupr.ItemIndex(), 0);
        } else {
            EXPECT_EQ(w.cbx_database.ItemIndex(), c.database);
            EXPECT_EQ(w.cbx_backupr.ItemIndex(), 2);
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
    App app;
    Tmainf& w = app.start();
    EXPECT_EQ(nonEmptyLines(testsupport::readFile(app.ini())),
              (std::vector<std::string>{"[ON]", "FD=0", "IP=", "BR=1", "BD=C", "AT=0", "TD=0"}));
    EXPECT_EQ(w.cbx_database.ItemIndex(), 0);
    EXPECT_EQ(w.cbx_backupr.ItemIndex(), 0);  // BR "1" counts from the next start
    EXPECT_EQ(w.cbx_backdrive.Drive(), '\0');  // the current folder lies on no drive here
    EXPECT_FALSE(w.자동트레이.Checked());
    EXPECT_FALSE(w.chk_free_time.Checked());
    EXPECT_EQ(w.ServerIp(), "127.0.0.1");
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");
    EXPECT_EQ(w.BackupDir(), "c:\\VORUN_BACKUP\\");
    EXPECT_EQ(w.AutoTray(), "");
    EXPECT_FALSE(w.Timer1.Enabled());

    // The next start selects "30분마다".
    App again;
    again.writeIni(testsupport::readFile(app.ini()));
    EXPECT_EQ(again.start().cbx_backupr.Text(), "30분마다");
}

TEST(Settings, SaveWritesTheWindowButNotAtAndAppliesTheProfile) {
    App app("cd");
    app.writeIni("[ON]\r\nFD=1\r\nIP=\r\nBR=1\r\nBD=c\r\nAT=1\r\nTD=0\r\n");
    Tmainf& w = app.start();
    EXPECT_EQ(w.FDPhysFBDriverLink1.VendorLib, "");

    w.cbx_backupr.setItemIndex(4);
    w.cbx_backdrive.choose(1);  // "d:"
    w.chk_free_time.setChecked(true);
    w.자동트레이.setChecked(false);  // shown only; AT is the check box's own key
    w.설정저장Click(&w.설정저장);

    EXPECT_EQ(app.iniValue("FD"), "1");
    EXPECT_EQ(app.iniValue("IP"), "");
    EXPECT_EQ(app.iniValue("BR"), "4");
    EXPECT_EQ(app.iniValue("BD"), "d");
    EXPECT_EQ(app.iniValue("TD"), "1");
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_TRUE(w.FDPhysFBDriverLink1.Embedded);
    EXPECT_EQ(w.FDPhysFBDriverLink1.VendorLib, "C:\\vorun\\fbclient");
    EXPECT_EQ(w.DatabaseFile(), "vorundb.fdb");
    EXPECT_EQ(w.BackupDir(), "d:\\VORUN_BACKUP\\");
    EXPECT_TRUE(fs::is_directory(app.backupFolder('d')));

    // Back to the delivery agency: the client-library settings stay as the store left them.
    w.cbx_database.setItemIndex(0);
    w.txt_serverip.setText("1.2.3.4");
    w.cbx_backdrive.setDrive('\0');
    w.설정저장Click(&w.설정저장);
    EXPECT_EQ(app.iniValue("FD"), "0");
    EXPECT_EQ(app.iniValue("IP"), "1.2.3.4");
    EXPECT_EQ(app.iniValue("BD"), "");
    EXPECT_TRUE(w.FDPhysFBDriverLink1.Embedded);
    EXPECT_EQ(w.FDPhysFBDriverLink1.VendorLib, "C:\\vorun\\fbclient");
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");
    EXPECT_EQ(w.ServerIp(), "127.0.0.1");  // 7 characters: too short to be an address
    EXPECT_EQ(w.BackupDir(), "d:\\VORUN_BACKUP\\");  // no drive: the folder stays
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(Settings, ListsWithoutSelectionAreWrittenAsMinusOne) {
    App app;
    app.writeIni("[ON]\r\nFD=7\r\nBR=9\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();
    EXPECT_EQ(w.cbx_database.ItemIndex(), -1);
    EXPECT_EQ(w.cbx_backupr.ItemIndex(), -1);
    w.설정저장Click(&w.설정저장);
    EXPECT_EQ(app.iniValue("FD"), "-1");
    EXPECT_EQ(app.iniValue("BR"), "-1");
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");
}

TEST(Settings, AddressOfEightCharactersReplacesServerIpAtSave) {
    App app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();
    w.txt_serverip.setText("10.0.0.1");
    w.설정저장Click(&w.설정저장);
    EXPECT_EQ(w.ServerIp(), "10.0.0.1");
    w.txt_serverip.setText("1.2.3.4");
    w.설정저장Click(&w.설정저장);
    EXPECT_EQ(w.ServerIp(), "127.0.0.1");
}

// The run-start write, seen through a run that stops at its gate (a backup file of the run's name
// is there already): FD, IP, BR and BD are written, TD and AT are not, and the profile is applied.
TEST(Settings, RunStartWriteLeavesTdAndAtAlone) {
    App app("cd");
    app.writeIni("[ON]\r\nFD=0\r\nIP=\r\nBR=1\r\nBD=c\r\nAT=1\r\nTD=0\r\n");
    Tmainf& w = app.start();
    fs::create_directories(app.backupFolder('d'));
    testsupport::writeFile(app.backupFolder('d') + "/2401151430 vorundb.fbk", "left by a failed run");

    w.cbx_database.setItemIndex(1);
    w.cbx_backupr.setItemIndex(3);
    w.cbx_backdrive.setDrive('d');
    w.chk_free_time.setChecked(true);
    w.자동트레이.setChecked(false);
    w.txt_serverip.setText("192.168.0.10");
    w.지금백업Click(&w.지금백업);

    EXPECT_EQ(app.iniValue("FD"), "1");
    EXPECT_EQ(app.iniValue("IP"), "192.168.0.10");
    EXPECT_EQ(app.iniValue("BR"), "3");
    EXPECT_EQ(app.iniValue("BD"), "d");
    EXPECT_EQ(app.iniValue("TD"), "0");
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_EQ(w.DatabaseFile(), "vorundb.fdb");
    EXPECT_EQ(w.ServerIp(), "192.168.0.10");
    EXPECT_EQ(w.BackupDir(), "d:\\VORUN_BACKUP\\");
    EXPECT_EQ(w.FDPhysFBDriverLink1.VendorLib, "C:\\vorun\\fbclient");
    EXPECT_EQ(w.BackupNow(), "0");
}

// s.ini cannot be written: as a folder of that name, or below a regular file.
struct Unwritable {
    const char* name;
    void (*prepare)(App&);
};

const Unwritable kUnwritable[] = {
    {"IniIsAFolder", [](App& app) { fs::create_directory(app.ini()); }},
    {"FolderIsAFile",
     [](App& app) {
         testsupport::writeFile(app.exe / "file", "x");
         app.exeDirOverride = app.exe / "file/";
     }},
};

class UnwritableIni : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableIni, LoadAndSaveChangeNothingAndShowNothing) {
    App app("cd");
    GetParam().prepare(app);
    Tmainf& w = app.start();
    EXPECT_EQ(w.cbx_database.ItemIndex(), 0);
    EXPECT_EQ(w.cbx_backupr.ItemIndex(), 0);
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");

    fs::remove_all(app.backupFolder('c'));
    w.cbx_database.setItemIndex(1);
    w.cbx_backdrive.setDrive('d');
    w.설정저장Click(&w.설정저장);
    // The profile follows the writes, so it is skipped with them; the folder is made all the same.
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");
    EXPECT_EQ(w.BackupDir(), "c:\\VORUN_BACKUP\\");
    EXPECT_FALSE(w.FDPhysFBDriverLink1.Embedded);
    EXPECT_EQ(w.FDPhysFBDriverLink1.VendorLib, "");
    EXPECT_TRUE(fs::is_directory(app.backupFolder('c')));
    EXPECT_TRUE(app.shell.boxes.empty());

    // Ticking the start-in-tray box cannot store AT: the window stays.
    w.자동트레이.setChecked(true);
    w.자동트레이Click(&w.자동트레이);
    EXPECT_TRUE(w.form.Visible());
    EXPECT_FALSE(w.TrayIcon1.Visible());
    EXPECT_TRUE(app.shell.boxes.empty());
    if (GetParam().name == std::string("IniIsAFolder")) {
        EXPECT_TRUE(fs::is_directory(app.ini()));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, UnwritableIni, testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

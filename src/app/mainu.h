#pragma once
// Tmainf: the program's one window class. Its methods are the handlers and private operations,
// spread over app/, settings/, backup/, schedule/ and restore/. It owns the main state and one
// model per control; the view draws the models and forwards user input to the handlers.
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell.h"
#include "controls/controls.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"

namespace platform { class ProfileFile; }

// What the installation provides.
struct Installation {
    std::string exeDir;           // folder of the executable, ending in a separator
    std::string servicePassword;  // password of the service account (ISC_PASSWORD)
};

class Tmainf {
public:
    // Builds the controls at their design values, takes the clock's first reading, then runs
    // FormCreate.
    Tmainf(Shell& shell, platform::Clock& clock, Installation installation);
    Tmainf(const Tmainf&) = delete;
    Tmainf& operator=(const Tmainf&) = delete;

    // ---- controls (design values) ----
    controls::Form form;
    controls::Label Label1{"Label1", {40, 152, 80, 22}, "백업주기"};
    controls::Label Label2{"Label2", {40, 104, 80, 22}, "데이터베이스"};
    controls::Label Label3{"Label3", {40, 200, 80, 22}, "백업경로"};
    controls::Label Label4{"Label4", {40, 228, 377, 22}, "실제 백업 파일이 저장될 드라이브를 선택하고 설정저장하세요."};
    controls::Label Label5{"Label5", {40, 256, 377, 22}, "로컬디스크,외장하드 또는 클라우드 드라이브를 모두 지원합니다."};
    controls::Label 최소화{"최소화", {391, 1, 34, 34}, "_"};
    controls::Label 종료{"종료", {425, 1, 34, 34}, "X"};
    controls::ComboBox cbx_database{"cbx_database", {130, 104, 135, 23}, 2, {"배달대행", "Vorun업소"}};
    controls::Edit txt_serverip{"txt_serverip", {280, 104, 137, 23}, 3, "txt_serverip"};
    controls::ComboBox cbx_backupr{"cbx_backupr", {130, 151, 135, 23}, 0,
                                   {"백업안함", "30분마다", "1시간마다", "2시간마다", "3시간마다", "4시간마다"}};
    controls::Button 지금백업{"지금백업", {280, 150, 75, 25}, 1, "지금백업"};
    controls::DriveComboBox cbx_backdrive{"cbx_backdrive", {130, 201, 135, 21}, 4};
    controls::Button 설정저장{"설정저장", {280, 199, 75, 25}, 5, "설정저장"};
    controls::CircularProgress AdvCircularProgress1{"AdvCircularProgress1", {190, 228, 60, 60}};
    controls::CheckBox 자동트레이{"자동트레이", {208, 47, 209, 17}, 7, "실행시 트레이아이콘으로 실행"};
    controls::CheckBox chk_free_time{"chk_free_time", {208, 70, 209, 17}, 9, "18~22까지 자동백업을 하지 않음"};
    controls::Memo Memo1{"Memo1", {24, 304, 409, 97}, 8, "Memo1"};
    controls::Button 복원실행{"복원실행", {24, 407, 75, 25}, 10, "복원실행"};
    controls::TrayIcon TrayIcon1;
    controls::Timer Timer1;
    controls::Clock VrClock1;

    fbservice::FDPhysFBDriverLink FDPhysFBDriverLink1;
    fbservice::FDIBBackup FDIBBackup1;
    fbservice::FDIBRestore FDIBRestore1;

    // ---- window (app/) ----
    void FormCreate(void* Sender);
    void FormShow(void* Sender);
    // Makes the window visible: runs FormShow first, as the platform does.
    void Show();
    // A close request of any kind: asks FormCloseQuery, then closes and ends the message loop.
    void Close();
    void FormCloseQuery(void* Sender, bool& CanClose);
    void 최소화Click(void* Sender);
    void 종료Click(void* Sender);
    void TrayIcon1DblClick(void* Sender);
    void Timer1Timer(void* Sender);
    void 자동트레이Click(void* Sender);
    void cbx_databaseClick(void* Sender);
    void FDIBBackup1BeforeExecute(void* Sender);
    void FDIBBackup1AfterExecute(void* Sender);
    void FDIBRestore1BeforeExecute(void* Sender);
    void FDIBRestore1AfterExecute(void* Sender);

    // ---- settings (settings/) ----
    void 설정저장Click(void* Sender);

    // ---- backup (backup/) ----
    void 지금백업Click(void* Sender);

    // ---- schedule (schedule/) ----
    void VrClock1HoursChanged(void* Sender, std::uint16_t Hours);
    void VrClock1MinutesChanged(void* Sender, std::uint16_t Minutes);
    // One reading of the clock, as its timer thread asks for it on the window's thread: the
    // local time now goes to VrClock1 under the clock's guard (a failure that leaves a handler is
    // shown in a message box with its text, and the clock goes on).
    void ClockTick();

    // ---- restore (restore/) ----
    void 복원실행Click(void* Sender);

    // ---- main state, readable by the view and the tests ----
    const std::string& ServerIp() const { return serverip; }
    const std::string& DatabaseDir() const { return databasedir; }
    const std::string& DatabaseFile() const { return databasefile; }
    const std::string& BackupDir() const { return backupdir; }
    const std::string& BackupNow() const { return backupnow; }
    bool Shown() const { return FShow; }
    const std::string& AutoTray() const { return sAutoTray; }
    const Installation& installation() const { return inst; }
    std::string SettingsPath() const;  // the executable's folder + "\s.ini"

private:
    // main state
    std::string serverip;
    std::string databasedir;
    std::string databasefile;
    std::string backupdir;
    std::string backupnow;
    bool FShow = false;
    std::string sAutoTray;

    Shell& shell;
    platform::Clock& clock;
    Installation inst;

    // settings/
    void LoadSettings();
    void RunStartWrite();
    void SaveSettings(bool writeTD);
    void ApplyProfileLoad();
    void ApplyProfileSave();
    void EmbeddedFlagStep();
    void WriteStartInTray(platform::ProfileFile& ini, bool ticked);
    bool StoreProfileChosen() const;

    // backup/
    void RunBackup();

    // schedule/
    void SearchFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list);
    void ArchiveSweep(int hours, bool stopOnBadName);
    void StartupSweep();
    void NoonSweep();

    // app/
    void AddLogLine(const char* eventText);
};

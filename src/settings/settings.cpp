// The settings file s.ini and the two database profiles: the load at the first show, the save
// button, the write that opens every backup run, the start-in-tray key, and the apply-profile step
// that turns the window's choices into the main state and the client-library settings.
// Nothing here shows a message: each block swallows its own failures.
#include <string>
#include <string_view>

#include "app/mainu.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kSection = "ON";
constexpr std::string_view kStoreCaption = "Vorun업소";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::string Tmainf::SettingsPath() const { return inst.exeDir + "\\s.ini"; }

bool Tmainf::StoreProfileChosen() const { return cbx_database.Text() == kStoreCaption; }

void Tmainf::LoadSettings() {
    platform::ProfileFile ini(SettingsPath());
    try {
        if (!ini.exists()) {
            // First run: store the first-run values and leave the window as it was built; the
            // stored BR only counts from the next start.
            ini.write(kSection, "FD", "0");
            ini.write(kSection, "IP", "");
            ini.write(kSection, "BR", "1");
            ini.write(kSection, "BD", "C");
            ini.write(kSection, "AT", "0");
            ini.write(kSection, "TD", "0");
            return;
        }
        cbx_database.setItemIndex(platform::str_to_int(ini.read(kSection, "FD", "0")));
        txt_serverip.setText(std::string(platform::trim(ini.read(kSection, "IP", ""))));
        cbx_backupr.setItemIndex(platform::str_to_int(ini.read(kSection, "BR", "1")));

        const std::string bd(platform::trim(ini.read(kSection, "BD", "C")));
        // A first character that is no letter names no drive; the selector then holds none.
        cbx_backdrive.setDrive(!bd.empty() && is_ascii_letter(bd[0]) ? bd[0] : '\0');

        sAutoTray = std::string(platform::trim(ini.read(kSection, "AT", "1")));
        if (platform::trim(ini.read(kSection, "TD", "0")) == "1") chk_free_time.setChecked(true);

        ApplyProfileLoad();

        // Only shows the setting: no click handler, no write, no move to the tray here.
        if (sAutoTray == "1") 자동트레이.setChecked(true);
    } catch (...) {
        // A value that does not convert or a file that cannot be written ends the load here.
    }
}

void Tmainf::ApplyProfileLoad() {
    if (platform::utf16_length(txt_serverip.Text()) > 7) serverip = txt_serverip.Text();
    if (StoreProfileChosen()) {
        databasefile = "vorundb.fdb";
        txt_serverip.setVisible(false);
    } else {
        databasefile = "deliver_center.fdb";
    }
    if (const char d = cbx_backdrive.Drive(); d != '\0') backupdir = std::string(1, d) + ":\\VORUN_BACKUP\\";
}

void Tmainf::ApplyProfileSave() {
    if (platform::utf16_length(txt_serverip.Text()) > 7) serverip = txt_serverip.Text();
    if (StoreProfileChosen()) {
        FDPhysFBDriverLink1.Embedded = true;
        FDPhysFBDriverLink1.VendorLib = "C:\\vorun\\fbclient";
        databasefile = "vorundb.fdb";
    } else {
        if (platform::utf16_length(txt_serverip.Text()) <= 7) serverip = "127.0.0.1";
        databasefile = "deliver_center.fdb";
    }
    if (const char d = cbx_backdrive.Drive(); d != '\0') backupdir = std::string(1, d) + ":\\VORUN_BACKUP\\";
}

void Tmainf::SaveSettings(bool writeTD) {
    platform::ProfileFile ini(SettingsPath());
    try {
        ini.write(kSection, "FD", std::to_string(cbx_database.ItemIndex()));
        ini.write(kSection, "IP", platform::trim(txt_serverip.Text()));
        ini.write(kSection, "BR", std::to_string(cbx_backupr.ItemIndex()));
        const char d = cbx_backdrive.Drive();
        ini.write(kSection, "BD", d != '\0' ? std::string(1, d) : std::string());
        if (writeTD) ini.write(kSection, "TD", chk_free_time.Checked() ? "1" : "0");
        ApplyProfileSave();
    } catch (...) {
        // A file that cannot be written skips the remaining writes and the profile; silently.
    }
    platform::create_dir(backupdir);
}

void Tmainf::설정저장Click(void* /*Sender*/) { SaveSettings(true); }

// The first work of a run: like the save, without TD (and, like it, without AT).
void Tmainf::RunStartWrite() { SaveSettings(false); }

void Tmainf::WriteStartInTray(platform::ProfileFile& ini, bool ticked) { ini.write(kSection, "AT", ticked ? "1" : "0"); }

void Tmainf::EmbeddedFlagStep() {
    std::string lower = databasefile;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower.find("vorundb") != std::string::npos) FDPhysFBDriverLink1.Embedded = true;
}

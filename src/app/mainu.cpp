// Creation and first show of the main window: the design values, the clock's first reading, the
// main state's defaults, and the one-time sequence of the first show.
#include "app/mainu.h"

#include <utility>

#include "platform/files.h"
#include "platform/paths.h"

Tmainf::Tmainf(Shell& shell_, platform::Clock& clock_, Installation installation)
    : shell(shell_), clock(clock_), inst(std::move(installation)) {
    // Design values that the member initialisers do not carry.
    txt_serverip.setVisible(false);
    cbx_backdrive.refresh(platform::drive_letters());
    cbx_backdrive.setDrive(platform::current_drive().value_or('\0'));

    VrClock1.OnHoursChanged = [this](void* sender, std::uint16_t hours) { VrClock1HoursChanged(sender, hours); };
    VrClock1.OnMinutesChanged = [this](void* sender, std::uint16_t minutes) { VrClock1MinutesChanged(sender, minutes); };
    FDIBBackup1.BeforeExecute = [this](void* sender) { FDIBBackup1BeforeExecute(sender); };
    FDIBBackup1.AfterExecute = [this](void* sender) { FDIBBackup1AfterExecute(sender); };
    FDIBRestore1.BeforeExecute = [this](void* sender) { FDIBRestore1BeforeExecute(sender); };
    FDIBRestore1.AfterExecute = [this](void* sender) { FDIBRestore1AfterExecute(sender); };

    // The clock takes its first reading while the window is built, before FormCreate: the main
    // state is still empty then, and the schedule is at "백업안함", so no run starts.
    ClockTick();

    FormCreate(this);
}

void Tmainf::FormCreate(void* /*Sender*/) {
    serverip = "127.0.0.1";
    databasedir = "c:\\vorun\\";
    databasefile = "deliver_center.fdb";
    backupdir = "c:\\VORUN_BACKUP\\";
    // On drive C at every start, whichever drive the settings choose later.
    platform::create_dir("c:\\VORUN_BACKUP\\");
    backupnow = "0";
}

void Tmainf::FormShow(void* /*Sender*/) {
    if (FShow) return;

    txt_serverip.setText("");
    Memo1.clear();
    LoadSettings();
    platform::create_dir(backupdir);  // now on the drive the settings chose
    StartupSweep();
    EmbeddedFlagStep();
    try {
        VrClock1.setActive(true);
    } catch (...) {
        // Without the clock no scheduled run starts; the button and the sweep still work.
    }
    FShow = true;
    if (sAutoTray == "1") Timer1.setEnabled(true);
}

void Tmainf::Show() {
    if (form.Visible()) return;
    FormShow(this);
    form.setVisible(true);
}

// The window's handlers: hiding to the tray and coming back, the start-in-tray timer and check
// box, the close control and the close query, and the activity log lines of the service requests.
#include "app/mainu.h"
#include "platform/profile.h"

void Tmainf::Close() {
    bool CanClose = true;
    FormCloseQuery(this, CanClose);
    if (!CanClose) return;
    form.setVisible(false);
    shell.Quit();
}

// Never refuses: the busy check belongs to the "X" control alone.
void Tmainf::FormCloseQuery(void* /*Sender*/, bool& /*CanClose*/) {
    try {
        TrayIcon1.Animate = false;
        TrayIcon1.setVisible(false);
    } catch (...) {
    }
}

void Tmainf::최소화Click(void* /*Sender*/) {
    try {
        form.setVisible(false);
        // Carried into the next showing; nothing changes on screen while hidden.
        form.setWindowState(controls::WindowState::wsMinimized);
        TrayIcon1.setVisible(true);
        TrayIcon1.Animate = true;
        TrayIcon1.ShowBalloonHint();
    } catch (...) {
    }
}

void Tmainf::TrayIcon1DblClick(void* /*Sender*/) {
    try {
        TrayIcon1.setVisible(false);
        Show();
        form.setWindowState(controls::WindowState::wsNormal);
        shell.BringToFront();
    } catch (...) {
    }
}

// Fires once per process: the first tick stops the timer for good.
void Tmainf::Timer1Timer(void* /*Sender*/) {
    try {
        Timer1.setEnabled(false);
        if (sAutoTray == "1") 최소화Click(this);
    } catch (...) {
    }
}

// The new value counts from the next start; sAutoTray stays as loaded.
void Tmainf::자동트레이Click(void* /*Sender*/) {
    platform::ProfileFile ini(SettingsPath());
    try {
        const bool ticked = 자동트레이.Checked();
        WriteStartInTray(ini, ticked);
        if (ticked) 최소화Click(this);
    } catch (...) {
        // Not written: the window stays where it is.
    }
}

void Tmainf::종료Click(void* /*Sender*/) {
    if (backupnow == "1") {
        shell.MessageBox("백업 진행 중입니다.", "데이터 백업");
        return;
    }
    Close();
}

void Tmainf::cbx_databaseClick(void* /*Sender*/) {}

void Tmainf::FDIBBackup1BeforeExecute(void* /*Sender*/) { AddLogLine(">백업시작"); }
void Tmainf::FDIBBackup1AfterExecute(void* /*Sender*/) { AddLogLine(">백업완료"); }
void Tmainf::FDIBRestore1BeforeExecute(void* /*Sender*/) { AddLogLine(">복원시작"); }
void Tmainf::FDIBRestore1AfterExecute(void* /*Sender*/) { AddLogLine(">복원완료"); }

// The newest line on top; a failure to write it must not disturb the request.
void Tmainf::AddLogLine(const char* eventText) {
    try {
        Memo1.insertFirst(platform::log_stamp(clock.now()) + eventText);
    } catch (...) {
    }
}

// The Windows program's entry: the program's steps (app/program.h) around the Win32 window.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cwchar>
#include <string>

#include "app/app.h"
#include "app/program.h"
#include "core/installation.h"
#include "core/worker.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win_handles.h"
#include "report/report.h"
#include "view_win/look.h"
#include "view_win/mainwindow.h"
#include "view_win/winshell.h"

namespace {

// An environment variable's value (empty when unset), taken out of the environment.
std::wstring takeEnvironment(std::string_view name) {
    const std::wstring variable = platform::win::widen(name);
    std::wstring value(256, L'\0');
    DWORD n = ::GetEnvironmentVariableW(variable.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n >= value.size()) {
        value.resize(n);
        n = ::GetEnvironmentVariableW(variable.c_str(), value.data(), static_cast<DWORD>(value.size()));
    }
    value.resize(n < value.size() ? n : 0);
    ::SetEnvironmentVariableW(variable.c_str(), nullptr);
    return value;
}

// The installer's step: "/servicepassword", with the password in the environment, or the path of a
// file that holds it (never the password on a command line), sealed for this user next to s.ini.
// Exit code 0 when stored, 1 when not.
int storeServicePassword() {
    std::wstring password = takeEnvironment(names::kServicePasswordHandOver);
    std::string utf8 = platform::win::narrow(password);
    ::SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
    const std::wstring file = takeEnvironment(names::kServicePasswordFileHandOver);
    if (utf8.empty() && !file.empty()) {
        // A password is a few bytes: anything large is not such a file.
        std::string bytes = platform::readSmallFile(platform::win::narrow(file), 64 * 1024);
        utf8 = program::servicePasswordInFile(bytes);
        ::SecureZeroMemory(bytes.data(), bytes.size());
    }
    const bool stored = !utf8.empty() && program::storeServicePassword(platform::executableDir(), utf8);
    ::SecureZeroMemory(utf8.data(), utf8.size());
    return stored ? 0 : 1;
}

// The installer's step: "/reportaddress", with the address in the environment (never on a command
// line: it is a secret), kept sealed for this user next to s.ini. Exit code 0 when kept, 1 when it is
// no address of a service the program speaks or could not be kept.
int storeReportAddress() {
    const std::string given = platform::win::narrow(takeEnvironment(names::kReportAddressVariable));
    const auto address = report::parseAddress(given);
    return address && program::storeReportAddress(platform::executableDir(), address->url) ? 0 : 1;
}

// COM on the window's thread, single-threaded as the shell's dialogs (the folder picker) need it,
// for the program's life.
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComScope() {
        if (ok_) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

// Whether the command line is the installer's step `step` alone.
bool isStep(const wchar_t* commandLine, const wchar_t* step) {
    if (!commandLine) return false;
    std::wstring line(commandLine);
    const auto first = line.find_first_not_of(L" \t"), last = line.find_last_not_of(L" \t");
    return first != std::wstring::npos && _wcsicmp(line.substr(first, last - first + 1).c_str(), step) == 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    if (isStep(commandLine, L"/servicepassword")) {
        try {
            return storeServicePassword();
        } catch (...) {
            return 1;
        }
    }
    if (isStep(commandLine, L"/reportaddress")) {
        try {
            return storeReportAddress();
        } catch (...) {
            return 1;
        }
    }
    try {
        auto process = program::start();
        if (!process) return 0;  // another copy runs: end at once, without a word

        const ComScope com;
        INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&common);
        const view_win::GdiplusScope gdiplus;

        view_win::WinShell shell;
        Worker worker(shell);
        App app(shell, *process->clock, process->installation, worker);
        view_win::MainWindow window(app.controls);
        shell.setWindow(&window);
        app.show();
        // A console's close or Ctrl+C ends the session as a logoff does: never refused, the
        // program ends once the work under way has. A logoff or shutdown reaches the window itself.
        window.run(process->termination->event(), [&] { app.controls.window.endSession(); });
        ::ShowWindow(static_cast<HWND>(window.handle()), SW_HIDE);
        program::end();
    } catch (...) {
        // Whatever failed, the program ends quietly with 0.
    }
    return 0;
}

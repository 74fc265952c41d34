/* A stand-in for the program in the middle of long work: a window of the program's class that, asked
   to close (WM_CLOSE, as the installer asks), ends only after the seconds given, as the program
   ends once its backup is in place. Built with MinGW by tests/e2e/windows_installer.sh, never
   shipped.
     slow_close <seconds> */
#include <windows.h>
#include <stdlib.h>

static UINT_PTR closing;

static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        if (!closing) closing = SetTimer(w, 1, (UINT)(GetWindowLongPtrW(w, GWLP_USERDATA) * 1000), NULL);
        return 0;
    }
    if (msg == WM_TIMER) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

int main(int argc, char** argv) {
    const LONG_PTR seconds = argc > 1 ? atoi(argv[1]) : 70;
    WNDCLASSW c = {0};
    c.lpfnWndProc = proc;
    c.hInstance = GetModuleHandleW(NULL);
    c.lpszClassName = L"vorun_backup.MainWindow";
    if (!RegisterClassW(&c)) return 2;
    HWND w = CreateWindowW(c.lpszClassName, L"slow close", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL, c.hInstance, NULL);
    if (!w) return 2;
    SetWindowLongPtrW(w, GWLP_USERDATA, seconds);
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

/* The main window minimized and brought back as the taskbar does it (WM_SYSCOMMAND with SC_MINIMIZE,
   SC_RESTORE, posted to the window), and whether it is minimized now. Built with MinGW by
   tests/e2e/windows_responsive.sh, never shipped.
     window_state minimize | restore   exit code 0 once posted
     window_state iconic               exit code 0 when minimized, 1 when not
   Exit code 2 when there is no main window or the word is not one of these. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    /* "(주)Vorun 백업 유틸리티", the main window's caption. */
    static const wchar_t caption[] = L"(\uC8FC)Vorun \uBC31\uC5C5 \uC720\uD2F8\uB9AC\uD2F0";
    HWND window = FindWindowW(NULL, caption);
    if (!window) {
        puts("no main window");
        return 2;
    }
    if (argc == 2 && strcmp(argv[1], "iconic") == 0) return IsIconic(window) ? 0 : 1;
    WPARAM command = 0;
    if (argc == 2 && strcmp(argv[1], "minimize") == 0) command = SC_MINIMIZE;
    if (argc == 2 && strcmp(argv[1], "restore") == 0) command = SC_RESTORE;
    if (!command) {
        puts("usage: window_state minimize|restore|iconic");
        return 2;
    }
    return PostMessageW(window, WM_SYSCOMMAND, command, 0) ? 0 : 2;
}

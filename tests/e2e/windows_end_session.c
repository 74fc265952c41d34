/* The end of a session as Windows carries it out when the user, shown that a program holds it,
   ends the session anyway: WM_QUERYENDSESSION to the program's main window (its answer printed),
   then WM_ENDSESSION(TRUE), and the process ended the moment that returns. Wine's own end of the
   session (wineboot --end-session) takes a FALSE answer as the end called off and never gets this
   far. Built with MinGW by tests/e2e/windows_responsive.sh, never shipped.
   Prints "query <0|1>", then "ended <exited|terminated> after <ms> ms"; exit code 2 when it could
   not do its part. */
#include <windows.h>
#include <stdio.h>

int main(void) {
    /* "(주)Vorun 백업 유틸리티", the main window's caption. */
    static const wchar_t caption[] = L"(\uC8FC)Vorun \uBC31\uC5C5 \uC720\uD2F8\uB9AC\uD2F0";
    HWND window = FindWindowW(NULL, caption);
    if (!window) {
        puts("no main window");
        return 2;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (!process) {
        puts("no access to the program's process");
        return 2;
    }

    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer)) {
        puts("no answer to WM_QUERYENDSESSION within 5 s");
        return 2;
    }
    printf("query %d\n", answer ? 1 : 0);
    fflush(stdout);

    /* No time limit: what the program does before it returns is what this test looks at. */
    const DWORD start = GetTickCount();
    SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    const DWORD took = GetTickCount() - start;
    const int exited = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    if (!exited) TerminateProcess(process, 0);
    printf("ended %s after %lu ms\n", exited ? "exited" : "terminated", (unsigned long)took);
    CloseHandle(process);
    return 0;
}

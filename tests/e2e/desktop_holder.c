/* A hidden window that keeps Wine's desktop up while scripts/test-windows runs the suites (why:
   see there). Built with MinGW from there, never shipped. */
#include <windows.h>
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    (void)previous; (void)line; (void)show;
    MSG msg;
    if (!CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, instance, NULL)) return 1;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

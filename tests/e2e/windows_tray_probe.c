/* A look from outside at the windows the tray icon's menu opens in the program under Wine, where X
   knows nothing of a window's class. Built with MinGW by the Windows end-to-end scripts, never
   shipped. The program is found by its main window's caption (hidden or not).
     menu     the popup menu (class #32768) of the program that stands on screen: prints
              "<x> <y> <width> <height>" in screen coordinates; exit 1 when none stands
     escape   closes that menu as the Escape key does; exit 1 when none stands or it stays
     picker   the folder picker titled "두 번째 백업 위치 선택": prints "owner <0|1>" (1: the main
              window owns it); exit 1 when none stands
     cancel   presses the picker's Cancel; exit 1 when none stands or it stays
     choose N chooses the menu's Nth item (separators not counted) with the keyboard, as Down N
              times and Enter do; exit 1 when no menu stands or it stays
     report   the box titled "원격 알림": prints "field owner <0|1>" for the address box (it has
              a one-line field), "message owner <0|1>" for a message box; exit 1 when none stands
     text     prints the message of that box (UTF-8)
     answer U types U into the address box's field and presses 확인; exit 1 when none stands or
              it stays
     ok       presses the message box's OK; exit 1 when none stands or it stays
     restore  the restore window (its own class): prints "<x> <y> <width> <height>" of its client
              area on screen; exit 1 when it is not shown
     rows     the lines of its list, one a line (UTF-8)
     stage    its stage text (UTF-8)
     pick N   clicks its list's Nth line with the mouse's messages
     enabled B  prints 1 when its button B (restore, swap, cancel, close) may be pressed, else 0
     press B  presses its button B; exit 1 when the button is disabled
   Exit code 2 when the program is not there. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* "(주)Vorun 백업 유틸리티", the main window's caption; "두 번째 백업 위치 선택", the picker's. */
static const wchar_t caption[] = L"(\uC8FC)Vorun \uBC31\uC5C5 \uC720\uD2F8\uB9AC\uD2F0";
static const wchar_t picker_title[] = L"\uB450 \uBC88\uC9F8 \uBC31\uC5C5 \uC704\uCE58 \uC120\uD0DD";
/* "원격 알림", the report boxes' title. */
static const wchar_t report_title[] = L"\uC6D0\uACA9 \uC54C\uB9BC";
#define REPORT_FIELD 1001 /* the address box's field */
/* The restore window's class, and its controls' ids in the order it makes them. */
static const wchar_t restore_class[] = L"vorun_backup.RestorePoints";
enum { POINTS_LIST = 101, STAGE_TEXT = 103, RESTORE_BUTTON = 105, SWAP_BUTTON, CANCEL_BUTTON, CLOSE_BUTTON };

static DWORD program;

struct search {
    const wchar_t *class_name; /* or null */
    const wchar_t *title;      /* or null */
    HWND found;
};

static BOOL CALLBACK look(HWND w, LPARAM param) {
    struct search *s = (struct search *)param;
    wchar_t text[128] = {0};
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != program || !IsWindowVisible(w)) return TRUE;
    if (s->class_name) {
        GetClassNameW(w, text, 128);
        if (wcscmp(text, s->class_name) != 0) return TRUE;
    }
    if (s->title) {
        GetWindowTextW(w, text, 128);
        if (wcscmp(text, s->title) != 0) return TRUE;
    }
    s->found = w;
    return FALSE;
}

static HWND standing(const wchar_t *class_name, const wchar_t *title) {
    struct search s = {class_name, title, NULL};
    EnumWindows(look, (LPARAM)&s);
    return s.found;
}

/* Waits up to 5 s for the window to go. */
static int gone(HWND w) {
    for (int i = 0; i < 100; ++i) {
        if (!IsWindow(w) || !IsWindowVisible(w)) return 1;
        Sleep(50);
    }
    return 0;
}

static void print_utf8(const wchar_t *text) {
    char utf8[4096] = {0};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    DWORD written;
    if (n > 1) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, (DWORD)(n - 1), &written, NULL);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\n", 1, &written, NULL);
}

static int button_id(const char *name) {
    if (!strcmp(name, "restore")) return RESTORE_BUTTON;
    if (!strcmp(name, "swap")) return SWAP_BUTTON;
    if (!strcmp(name, "cancel")) return CANCEL_BUTTON;
    if (!strcmp(name, "close")) return CLOSE_BUTTON;
    return 0;
}

static int restore_window(int argc, char **argv) {
    const char *what = argv[1];
    HWND w = standing(restore_class, NULL);
    if (!w) {
        puts("no restore window stands");
        return 1;
    }
    HWND list = GetDlgItem(w, POINTS_LIST);
    if (!strcmp(what, "restore")) {
        RECT r;
        POINT origin = {0, 0};
        GetClientRect(w, &r);
        ClientToScreen(w, &origin);
        printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right, r.bottom);
        return 0;
    }
    if (!strcmp(what, "rows")) {
        LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t row[512] = {0};
            if (SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0) < 512) SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)row);
            print_utf8(row);
        }
        return 0;
    }
    if (!strcmp(what, "stage")) {
        wchar_t text[1024] = {0};
        GetDlgItemTextW(w, STAGE_TEXT, text, 1024);
        print_utf8(text);
        return 0;
    }
    if (!strcmp(what, "pick") && argc == 3) {
        /* The middle of the line, the list scrolled to its top: a press and a release there. */
        int index = atoi(argv[2]) - 1;
        LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
        if (index < 0 || index >= SendMessageW(list, LB_GETCOUNT, 0, 0) || height <= 0) {
            puts("no such line");
            return 1;
        }
        SendMessageW(list, LB_SETTOPINDEX, 0, 0);
        LPARAM at = MAKELPARAM(10, index * (int)height + (int)height / 2);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(list, WM_LBUTTONUP, 0, at);
        return SendMessageW(list, LB_GETCURSEL, 0, 0) == index ? 0 : 1;
    }
    if ((!strcmp(what, "enabled") || !strcmp(what, "press")) && argc == 3) {
        HWND button = GetDlgItem(w, button_id(argv[2]));
        if (!button) {
            puts("no such button");
            return 1;
        }
        int enabled = IsWindowEnabled(button) && IsWindowVisible(button);
        if (!strcmp(what, "enabled")) {
            printf("%d\n", enabled);
            return 0;
        }
        if (!enabled) {
            puts("the button is disabled");
            return 1;
        }
        /* Posted: what the press starts may open a box that waits for the user. */
        return PostMessageW(button, BM_CLICK, 0, 0) ? 0 : 1;
    }
    printf("unknown: %s\n", what);
    return 2;
}

static void key(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0xC0000001);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        puts("usage: windows_tray_probe menu|escape|picker|cancel|choose N|report|text|answer URL|ok|restore|rows|stage|pick N|enabled B|press B");
        return 2;
    }
    HWND main_window = FindWindowW(NULL, caption);
    if (!main_window) {
        puts("no main window");
        return 2;
    }
    GetWindowThreadProcessId(main_window, &program);
    const char *what = argv[1];

    if (!strcmp(what, "restore") || !strcmp(what, "rows") || !strcmp(what, "stage") || !strcmp(what, "pick") ||
        !strcmp(what, "enabled") || !strcmp(what, "press"))
        return restore_window(argc, argv);
    if (!strcmp(what, "choose") && argc == 3) {
        HWND menu = standing(L"#32768", NULL);
        if (!menu) {
            puts("no menu stands");
            return 1;
        }
        /* The menu's loop takes the keys posted to its thread, one after another. */
        for (int i = atoi(argv[2]); i > 0; --i) key(menu, VK_DOWN);
        key(menu, VK_RETURN);
        if (!gone(menu)) {
            puts("the menu stays after Enter");
            return 1;
        }
        return 0;
    }
    if (!strcmp(what, "report") || !strcmp(what, "text") || !strcmp(what, "answer") || !strcmp(what, "ok")) {
        HWND box = standing(NULL, report_title);
        if (!box) {
            puts("no report box stands");
            return 1;
        }
        HWND field = GetDlgItem(box, REPORT_FIELD);
        if (!strcmp(what, "report")) {
            printf("%s owner %d\n", field ? "field" : "message", GetWindow(box, GW_OWNER) == main_window ? 1 : 0);
            return 0;
        }
        if (!strcmp(what, "text")) {
            wchar_t text[1024] = {0};
            char utf8[4096] = {0};
            /* A message box's text: its static control, 0xFFFF on Windows, 100 in some Wines. */
            if (!GetDlgItemTextW(box, 0xFFFF, text, 1024)) GetDlgItemTextW(box, 100, text, 1024);
            int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
            DWORD written;
            if (n > 1) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, (DWORD)(n - 1), &written, NULL);
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\n", 1, &written, NULL);
            return 0;
        }
        if (!strcmp(what, "answer")) {
            if (argc != 3 || !field) {
                puts("no field to answer in");
                return 1;
            }
            wchar_t url[1024] = {0};
            MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, url, 1024);
            SendMessageW(field, WM_SETTEXT, 0, (LPARAM)url);
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        if (!gone(box)) {
            puts("the box stays after OK");
            return 1;
        }
        return 0;
    }
    if (!strcmp(what, "menu") || !strcmp(what, "escape")) {
        HWND menu = standing(L"#32768", NULL);
        if (!menu) {
            puts("no menu stands");
            return 1;
        }
        if (!strcmp(what, "menu")) {
            RECT r;
            GetWindowRect(menu, &r);
            printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            return 0;
        }
        /* The menu's loop takes the keys posted to its thread. */
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        if (!gone(menu)) {
            puts("the menu stays after Escape");
            return 1;
        }
        return 0;
    }
    if (!strcmp(what, "picker") || !strcmp(what, "cancel")) {
        HWND dialog = standing(NULL, picker_title);
        if (!dialog) {
            puts("no picker stands");
            return 1;
        }
        if (!strcmp(what, "picker")) {
            printf("owner %d\n", GetWindow(dialog, GW_OWNER) == main_window ? 1 : 0);
            return 0;
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        if (!gone(dialog)) {
            puts("the picker stays after Cancel");
            return 1;
        }
        return 0;
    }
    printf("unknown: %s\n", what);
    return 2;
}

// The Win32 shell: the modal box with its text, title and one OK button, which returns when it is
// closed and handles waiting messages meanwhile; notices that do not wait and do not stack; the
// hourglass, nesting; message processing; the end of the loop.
#include <objbase.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/win_handles.h"
#include "view_win/winshell.h"
#include "winfixture.h"

namespace {

using winviewtest::waitFor;

// The box a thread shows, found by its title (the dialog class of message boxes).
HWND findBox(const wchar_t* title) { return ::FindWindowW(L"#32770", title); }

// The buttons the box shows (its template may hold hidden ones).
int buttonsOf(HWND box) {
    int n = 0;
    for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (winviewtest::className(c) == "Button" && ::IsWindowVisible(c)) ++n;
    return n;
}

class WinShellTest : public winviewtest::WinWindowTest {};

// What the timers saw while the box stood (timer procedures take no context).
struct Seen {
    bool earlyTimer = false;
    std::string text;
    int buttons = -1;
    bool ownerDisabled = false;
    bool timerRan = false;
} boxSeen;

void CALLBACK noteEarlyTimer(HWND w, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(w, id);
    boxSeen.earlyTimer = true;
}

void CALLBACK lookAtBoxAndCloseIt(HWND w, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(w, id);
    HWND box = findBox(L"데이터 백업");
    if (!box) return;
    HWND label = ::GetDlgItem(box, 0xFFFF);  // the box's text
    boxSeen.text = label ? view_win::windowText(label) : "";
    boxSeen.buttons = buttonsOf(box);
    boxSeen.ownerDisabled = !::IsWindowEnabled(w);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void CALLBACK noteTimer(HWND w, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(w, id);
    boxSeen.timerRan = true;
}

TEST_F(WinShellTest, MessageBoxIsModalWithTextTitleOneOkAndHandlesMessagesWhileOpen) {
    build();
    show();
    view_win::WinShell winShell;
    winShell.setWindow(window.get());

    // A message waiting when the box opens, and a look at the box once it stands.
    boxSeen = {};
    ::SetTimer(hwnd(), 0x51, 10, noteEarlyTimer);
    ::SetTimer(hwnd(), 0x52, 300, lookAtBoxAndCloseIt);
    winShell.showMessage("백업 진행 중입니다.", "데이터 백업");
    EXPECT_TRUE(boxSeen.earlyTimer);
    EXPECT_EQ(boxSeen.text, "백업 진행 중입니다.");
    EXPECT_EQ(boxSeen.buttons, 1);
    EXPECT_TRUE(boxSeen.ownerDisabled);  // modal to the window
    EXPECT_EQ(findBox(L"데이터 백업"), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(hwnd()));
}

void CALLBACK lookAtTheBoxOfTheHiddenWindow(HWND w, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(w, id);
    HWND box = findBox(L"압축실패");
    if (!box) return;
    boxSeen.buttons = buttonsOf(box);
    boxSeen.ownerDisabled = !::IsWindowEnabled(w);
    boxSeen.text = ::GetWindow(box, GW_OWNER) == nullptr && !(::GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
                       ? "on its own"
                       : "owned";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Hidden in the tray, the window owns no box (one owned by a hidden window has no taskbar button
// and is lost behind other programs): it stands on its own, and the window takes no input while it
// does.
TEST_F(WinShellTest, WhileTheWindowIsHiddenTheBoxStandsOnItsOwn) {
    build();  // never shown: in the tray
    view_win::WinShell winShell;
    winShell.setWindow(window.get());
    boxSeen = {};
    ::SetTimer(hwnd(), 0x53, 300, lookAtTheBoxOfTheHiddenWindow);
    winShell.showMessage("실패", "압축실패");
    EXPECT_EQ(boxSeen.text, "on its own");
    EXPECT_EQ(boxSeen.buttons, 1);
    EXPECT_TRUE(boxSeen.ownerDisabled) << "task-modal: the thread's windows take no input meanwhile";
    EXPECT_EQ(findBox(L"압축실패"), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(hwnd()));
}

// A notice does not wait for its OK, and the same failure does not stack while its box stands.
TEST_F(WinShellTest, NoticeReturnsAtOnceAndTheSameTextIsNotStacked) {
    build();
    show();
    view_win::WinShell winShell;
    winShell.setWindow(window.get());
    winShell.showNotice("실패 하나", "압축실패 하나");
    winShell.showNotice("실패 하나", "압축실패 하나");
    winShell.showNotice("실패 둘", "압축실패 둘");
    EXPECT_EQ(winShell.openNotices(), 2);
    const auto standing = [](const wchar_t* title) {
        HWND box = findBox(title);
        return box && ::IsWindowVisible(box);
    };
    ASSERT_TRUE(waitFor([&] { return standing(L"압축실패 하나") && standing(L"압축실패 둘"); }));
    EXPECT_TRUE(::IsWindowEnabled(hwnd()));  // the window takes input meanwhile
    EXPECT_EQ(buttonsOf(findBox(L"압축실패 하나")), 1);

    // Once the user has closed the first, the same failure shows again.
    ::PostMessageW(findBox(L"압축실패 하나"), WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitFor([&] { return winShell.openNotices() == 1; }));
    winShell.showNotice("실패 하나", "압축실패 하나");
    winShell.showNotice("실패 둘", "압축실패 둘");
    EXPECT_EQ(winShell.openNotices(), 2);
    // Failures of one kind (a night of runs on a missing drive, each naming its own files) stand
    // in one box; another kind gets its own.
    for (const char* stamp : {"2401150000", "2401150030", "2401150100"}) {
        const std::string text = std::string("d:\\VORUN_BACKUP\\") + stamp + " vorundb.fbk: 경로를 찾을 수 없습니다";
        winShell.showNotice(text, "압축실패 셋", noticeKind(text));
    }
    EXPECT_EQ(winShell.openNotices(), 3);
    // The shell's end closes what still stands.
}

// What another thread posts runs on the window's thread, in order, when its loop takes messages
// (a box's loop included).
TEST_F(WinShellTest, PostedTasksRunOnTheWindowsThreadInOrder) {
    build();
    show();
    view_win::WinShell winShell;
    winShell.setWindow(window.get());
    const DWORD windowThread = ::GetCurrentThreadId();
    std::vector<int> ran;
    bool onWindowThread = true;
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            winShell.post([&, i] {
                ran.push_back(i);
                onWindowThread = onWindowThread && ::GetCurrentThreadId() == windowThread;
            });
    });
    other.join();
    EXPECT_TRUE(ran.empty()) << "not before the loop takes its messages";
    ASSERT_TRUE(waitFor([&] { return ran.size() == 50; }));
    EXPECT_TRUE(onWindowThread);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST_F(WinShellTest, HourglassWhileARequestRunsAndNestedCallsUnwind) {
    build();
    view_win::WinShell winShell;
    winShell.setWindow(window.get());
    winShell.waitCursor(true);
    EXPECT_EQ(window->waitCursorDepth(), 1);
    winShell.waitCursor(true);
    winShell.waitCursor(false);
    EXPECT_EQ(window->waitCursorDepth(), 1);
    winShell.waitCursor(false);
    EXPECT_EQ(window->waitCursorDepth(), 0);
    winShell.waitCursor(false);  // one too many: no harm
    EXPECT_EQ(window->waitCursorDepth(), 0);
}

TEST_F(WinShellTest, ProcessMessagesHandlesWhatWaitsAndLeavesTheLoopsEndToTheLoop) {
    build();
    view_win::WinShell winShell;
    winShell.setWindow(window.get());
    boxSeen = {};
    ::SetTimer(hwnd(), 0x53, 1, noteTimer);
    ::Sleep(20);
    winShell.processMessages();
    EXPECT_TRUE(boxSeen.timerRan);

    // The end of the loop, asked for while a run processes messages, is kept for the loop.
    winShell.quit();
    winShell.processMessages();
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(WinShellTest, TheLoopRunsUntilQuitAndTakesATerminationRequestAsAClose) {
    build();
    show();
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    int requests = 0;
    // A console's Ctrl+C sets the event: the loop runs the close, whose quit ends the loop.
    ::SetEvent(event);
    window->run(event, [&] {
        ++requests;
        ::PostQuitMessage(0);
    });
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(::WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // taken off
    ::CloseHandle(event);
}

// The folder picker as the user answers it (timer procedures take no context): the folder name
// typed into its name box and its OK ("select folder"), or its Cancel; whether it stood, its
// owner, and whether it stayed after the OK (then it is cancelled, so the test goes on).
struct Picker {
    std::wstring typed;  // empty: Cancel
    bool found = false;
    HWND owner = nullptr;
    int ticks = 0;  // since the answer
    bool stayed = false;
} picker;

BOOL CALLBACK findEdit(HWND w, LPARAM out) {
    if (winviewtest::className(w) != "Edit" || !::IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
}

// The picker's name box: its first edit control on screen.
HWND nameBox(HWND dialog) {
    HWND found = nullptr;
    ::EnumChildWindows(dialog, findEdit, reinterpret_cast<LPARAM>(&found));
    return found;
}

const wchar_t kPickerTitle[] = L"두 번째 백업 위치 선택";

BOOL CALLBACK closeBox(HWND w, LPARAM) {
    if (winviewtest::className(w) == "#32770" && view_win::windowText(w) != "두 번째 백업 위치 선택") ::PostMessageW(w, WM_CLOSE, 0, 0);
    return TRUE;
}

void CALLBACK answerPicker(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = ::FindWindowW(nullptr, kPickerTitle);
    if (!dialog || !::IsWindowVisible(dialog)) return;  // not up yet, or gone
    if (picker.found) {
        // Still there a second after the OK: refused (its own box may say why). Cancelled.
        if (++picker.ticks == 20) {
            picker.stayed = true;
            ::EnumThreadWindows(::GetCurrentThreadId(), closeBox, 0);
            ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    picker.found = true;
    picker.owner = ::GetWindow(dialog, GW_OWNER);
    if (picker.typed.empty()) {
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (HWND box = nameBox(dialog)) ::SetWindowTextW(box, picker.typed.c_str());
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// COM on the test's thread as the program has it on the window's thread.
struct ComApartment {
    ComApartment() : ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (ok) ::CoUninitialize();
    }
    bool ok;
};

// The system's folder picker with its title, opened at the start folder when there is one: Cancel
// gives none; a folder named in it and OK give that folder (a name alone is one in the start
// folder, where the picker stands). Modal over the window while that is shown (it takes no input
// meanwhile), on its own while the window is hidden to the tray.
TEST_F(WinShellTest, TheFolderPickerGivesTheFolderChosenOrNoneWhenCancelled) {
    const ComApartment com;
    build();
    show();
    view_win::WinShell winShell;
    winShell.setWindow(window.get());
    testsupport::TempDir start, other;
    ASSERT_TRUE(::CreateDirectoryW(platform::win::widen(start.path() + "\\두 번째").c_str(), nullptr));
    struct Case {
        const char* name;
        bool windowShown;
        std::string start;
        std::wstring typed;  // empty: Cancel
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"cancelled over the window", true, start.path(), L"", std::nullopt},
        {"a folder of the start folder, over the window", true, start.path(), L"두 번째", start.path() + "\\두 번째"},
        {"a start folder that is gone, cancelled", true, start.path() + "\\gone", L"", std::nullopt},
        {"cancelled with the window in the tray", false, start.path(), L"", std::nullopt},
        {"a folder by its full path, with the window in the tray", false, start.path(), platform::win::widen(other.path()), other.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.windowShown && ::IsWindowVisible(hwnd())) {
            click(408, 18);  // "_"
            ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
        }
        picker = {};
        picker.typed = c.typed;
        ::SetTimer(hwnd(), 0x54, 50, answerPicker);
        const std::optional<std::string> got = winShell.chooseFolder("두 번째 백업 위치 선택", c.start);
        ::KillTimer(hwnd(), 0x54);
        ASSERT_TRUE(picker.found) << "no dialog titled 두 번째 백업 위치 선택";
        EXPECT_FALSE(picker.stayed) << "the picker refused the folder named in it";
        EXPECT_EQ(picker.owner, c.windowShown ? hwnd() : nullptr);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(::FindWindowW(nullptr, kPickerTitle), nullptr);
        if (c.windowShown) {
            EXPECT_TRUE(::IsWindowEnabled(hwnd()));
        }
    }
}

} // namespace

namespace {

// The guide opens with the system's program for its kind; a file that is not there opens nothing,
// and the App is told so (it then shows its box).
TEST_F(WinShellTest, ADocumentThatIsNotThereIsNotOpened) {
    view_win::WinShell winShell;
    EXPECT_FALSE(winShell.openDocument(appDir / "vorun_backup_guide.html"));
    EXPECT_FALSE(winShell.openDocument(""));
}

} // namespace

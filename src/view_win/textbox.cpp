#include "view_win/textbox.h"

#include <windows.h>

#include <string>
#include <vector>

#include "view_win/look.h"

namespace view_win {

namespace {

constexpr WORD kField = 1001;
constexpr WORD kPrompt = 1002;

// A dialog template built in memory (no resource script): the words DialogBoxIndirectParamW reads,
// each item on a DWORD boundary.
class Template {
public:
    void header(DWORD style, DWORD exStyle, WORD items, short cx, short cy, const std::wstring& title, WORD points,
                const std::wstring& face) {
        dword(style);
        dword(exStyle);
        word(items);
        word(0);
        word(0);
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(0);  // no menu
        word(0);  // the dialog's own class
        text(title);
        word(points);
        text(face);
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const std::wstring& title) {
        while (words_.size() % 2 != 0) word(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(id);
        word(0xFFFF);
        word(classAtom);
        text(title);
        word(0);  // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void word(WORD w) { words_.push_back(w); }
    void dword(DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    void text(const std::wstring& s) {
        for (wchar_t c : s) word(static_cast<WORD>(c));
        word(0);
    }
    std::vector<WORD> words_;
};

struct Exchange {
    std::wstring text;
    bool onItsOwn = false;
};

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const auto* exchange = reinterpret_cast<const Exchange*>(lParam);
        if (exchange->onItsOwn) {
            // From the tray, with the window hidden: in front of the shop's program.
            ::SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetForegroundWindow(dialog);
        }
        ::SendDlgItemMessageW(dialog, kField, EM_SETLIMITTEXT, 2048, 0);
        ::SetFocus(::GetDlgItem(dialog, kField));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (LOWORD(wParam) == IDOK) {
                auto* exchange = reinterpret_cast<Exchange*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                HWND field = ::GetDlgItem(dialog, kField);
                const int length = ::GetWindowTextLengthW(field);
                std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                const int got = ::GetWindowTextW(field, text.data(), length + 1);
                text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
                exchange->text = std::move(text);
            }
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

std::optional<std::wstring> askTextBox(void* owner, const std::wstring& title, const std::wstring& prompt) {
    // Dialog units: the font's average character width / 4 across, its height / 8 down, so the
    // box follows the font and the screen's scaling by itself.
    const bool onItsOwn = owner == nullptr;
    Template t;
    const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // With no owner, a button of its own on the taskbar, so that it is not lost behind other windows.
    t.header(style, onItsOwn ? WS_EX_APPWINDOW : 0, 4, 300, 78, title, 9, uiFamily());
    t.item(SS_LEFT, 8, 8, 284, 22, kPrompt, 0x0082, prompt);
    t.item(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 34, 284, 14, kField, 0x0081, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 176, 56, 56, 15, IDOK, 0x0080, L"확인");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 236, 56, 56, 15, IDCANCEL, 0x0080, L"취소");

    Exchange exchange;
    exchange.onItsOwn = onItsOwn;
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.get(), static_cast<HWND>(owner),
                                                     dialogProc, reinterpret_cast<LPARAM>(&exchange));
    if (result != IDOK) return std::nullopt;
    return exchange.text;
}

} // namespace view_win

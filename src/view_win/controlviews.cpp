#include "view_win/controlviews.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/win_handles.h"

namespace view_win {

using platform::win::narrow;
using platform::win::widen;

NativeControl::NativeControl(controls::Control& model, Hwnd window, int id, Redraw redraw, Command command)
    : model_(model), window_(window), id_(id), redraw_(std::move(redraw)), command_(std::move(command)) {
    // alive_ is destroyed with this object, so a later notification fails to lock the weak pointer
    // and never touches the dangling this.
    model.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) follow();  // the model outlives the window
    });
    // Brings the new control to the model's state. make() creates it without WS_VISIBLE, so a
    // visible model's control first appears here.
    follow();
}

void NativeControl::follow() {
    // The earlier value is put back at the end, not plain false, so a nested follow() can't clear
    // the flag while the outer one is still at work.
    const bool outer = applying_;
    applying_ = true;
    const HWND w = window_;
    // The control's own style bit is read because IsWindowVisible also depends on the ancestors,
    // and would report a shown control as hidden while its parent is hidden.
    const bool shown = (::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != model_.visible()) ::ShowWindow(w, model_.visible() ? SW_SHOWNA : SW_HIDE);
    if ((::IsWindowEnabled(w) != FALSE) != model_.enabled()) ::EnableWindow(w, model_.enabled());
    if (redraw_) redraw_(*this);
    applying_ = outer;
}

std::string windowText(Hwnd w) {
    // The length leaves out the terminating null, hence the extra place. It can also be larger
    // than the real text, so the string is then cut to the count actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
    return narrow(text);
}

std::vector<std::string> splitLines(const std::wstring& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t lf = text.find(L'\n', from);
        std::size_t end = lf == std::wstring::npos ? text.size() : lf;
        // Drops the CR of a CRLF pair; end > from keeps an empty line from looking at the
        // character before its start. The text a, CR, LF, b, LF gives "a", "b" and "": a final
        // line break leaves an empty last line.
        if (end > from && text[end - 1] == L'\r') --end;
        lines.push_back(narrow(std::wstring_view(text).substr(from, end - from)));
        if (lf == std::wstring::npos) break;
        from = lf + 1;
    }
    return lines;
}

namespace {

// Creates a child window or throws, so callers go on with a live handle. A height of zero or more
// replaces the model's. For a child window the menu argument carries the control's id.
HWND make(const wchar_t* cls, const std::string& text, DWORD style, DWORD exStyle, const controls::Control& m, Hwnd parent,
          int id, Hfont font, int height = -1) {
    const auto& g = m.geometry;
    HWND w = ::CreateWindowExW(exStyle, cls, widen(text).c_str(), WS_CHILD | style, g.left, g.top, g.width,
                               height < 0 ? g.height : height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!w) platform::win::throwLastError("CreateWindowExW");
    ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return w;
}

DWORD tabStop(const controls::Control& m) { return m.tabOrder >= 0 ? WS_TABSTOP : 0; }

constexpr int kListHeight = 200;  // the list that drops down below a drop-down's box

// A drop-down list's closed box takes its height from the font; make it `height`.
void fitDropDown(HWND w, int height) {
    RECT r{};
    ::GetWindowRect(w, &r);
    const auto field = ::SendMessageW(w, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    // Item -1 is the closed box's field, and the box is taller than it by its borders. A field of
    // 16 in a box of 24, with 21 asked for, becomes 16 + (21 - 24) = 13. CB_ERR is negative, so a
    // failed query changes nothing.
    const LRESULT wanted = field + (height - (r.bottom - r.top));
    if (field > 0 && wanted > 0 && wanted != field) ::SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
}

HWND makeDropDown(const controls::Control& m, Hwnd parent, int id, Hfont font) {
    // The height a combo box is created with includes its dropped list, so the list's share is
    // added here and the closed box is fitted afterwards.
    HWND w = make(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | tabStop(m), 0, m, parent, id, font,
                  m.geometry.height + kListHeight);
    fitDropDown(w, m.geometry.height);
    return w;
}

bool isDropDown(HWND w) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    return lstrcmpiW(cls, L"ComboBox") == 0;
}

void fillList(HWND w, const std::vector<std::string>& items) {
    ::SendMessageW(w, CB_RESETCONTENT, 0, 0);
    for (const auto& item : items) {
        const std::wstring text = widen(item);
        ::SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

std::vector<std::string> listItems(HWND w) {
    std::vector<std::string> items;
    const auto n = ::SendMessageW(w, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
        const auto len = ::SendMessageW(w, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        // CB_ERR is negative; it gives an empty string instead of turning into a huge size.
        text.resize(len < 0 ? 0 : static_cast<std::size_t>(len));
        items.push_back(narrow(text));
    }
    return items;
}

void select(HWND w, int index) {
    // -1 (no selection) clears the box.
    if (::SendMessageW(w, CB_GETCURSEL, 0, 0) != index) ::SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// With nothing selected this is CB_ERR, which is -1, the same value select() takes to clear the
// box.
int selection(HWND w) { return static_cast<int>(::SendMessageW(w, CB_GETCURSEL, 0, 0)); }

bool isListBox(HWND w) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    return lstrcmpiW(cls, L"ListBox") == 0;
}

std::vector<std::string> listBoxItems(HWND w) {
    std::vector<std::string> items;
    const auto n = ::SendMessageW(w, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(w, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
        const auto len = ::SendMessageW(w, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(len < 0 ? 0 : static_cast<std::size_t>(len));
        items.push_back(narrow(text));
    }
    return items;
}

// The widest line in the list's font, so the horizontal scroll bar reaches its end (and shows
// only when a line is wider than the box).
void fitListWidth(HWND w) {
    const gdi::WindowDc dc(w);
    if (!dc) return;
    const gdi::Selection font(dc.get(), reinterpret_cast<Hfont>(::SendMessageW(w, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const auto& item : listBoxItems(w)) {
        const std::wstring text = widen(item);
        SIZE size{};
        if (::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size)) widest = std::max<int>(widest, size.cx);
    }
    // A little room after the text, as the list leaves before it.
    ::SendMessageW(w, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest > 0 ? widest + 6 : 0), 0);
}

} // namespace

void placeControl(NativeControl& control, const Scale& scale, Hfont font) {
    HWND w = control.handle();
    const controls::Geometry g = scale.of(control.model().geometry);
    ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const bool dropDown = isDropDown(w);
    ::SetWindowPos(w, nullptr, g.left, g.top, g.width, dropDown ? g.height + scale.px(kListHeight) : g.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (dropDown) fitDropDown(w, g.height);
    if (isListBox(w)) fitListWidth(w);
}

ControlPtr buttonView(controls::Button& model, Hwnd parent, int id, Hfont font) {
    HWND w = make(L"BUTTON", model.caption, BS_PUSHBUTTON | tabStop(model), 0, model, parent, id, font);
    // There is no redraw callback: follow() handles visibility and enabled state, and the caption
    // is read once, at creation.
    return std::make_unique<NativeControl>(model, w, id, nullptr, [&model](NativeControl&, unsigned code) {
        if (code == BN_CLICKED) model.click();
    });
}

ControlPtr comboView(controls::ComboBox& model, Hwnd parent, int id, Hfont font) {
    HWND w = makeDropDown(model, parent, id, font);
    // The items go in once, before the wrapper's first follow() selects among them; later redraws
    // move the selection but don't refill the list.
    fillList(w, model.items);
    return std::make_unique<NativeControl>(
        model, w, id, [&model](NativeControl& c) { select(c.handle(), model.itemIndex()); },
        [&model](NativeControl& c, unsigned code) {
            if (code == CBN_SELCHANGE) model.choose(selection(c.handle()));  // the user's choices only
        });
}

ControlPtr driveView(controls::DriveComboBox& model, Hwnd parent, int id, Hfont font) {
    HWND w = makeDropDown(model, parent, id, font);
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            HWND box = c.handle();
            // Refilling discards the selection, so it is done only when the lists differ, and
            // select() has to come after it.
            if (listItems(box) != model.items()) fillList(box, model.items());
            select(box, model.itemIndex());
        },
        [&model](NativeControl& c, unsigned code) {
            if (code == CBN_SELCHANGE) model.choose(selection(c.handle()));
        });
}

ControlPtr checkView(controls::CheckBox& model, Hwnd parent, int id, Hfont font) {
    HWND w = make(L"BUTTON", model.caption, BS_AUTOCHECKBOX | tabStop(model), 0, model, parent, id, font);
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            const WPARAM state = model.checked() ? BST_CHECKED : BST_UNCHECKED;
            ::SendMessageW(c.handle(), BM_SETCHECK, state, 0);  // sends no BN_CLICKED
        },
        [&model](NativeControl& c, unsigned code) {
            if (code != BN_CLICKED) return;  // the user's click or space bar
            // BS_AUTOCHECKBOX has already toggled the box when BN_CLICKED arrives, so the state
            // read here is the new one.
            model.click(::SendMessageW(c.handle(), BM_GETCHECK, 0, 0) == BST_CHECKED);
        });
}

ControlPtr hiddenEditView(controls::Edit& model, Hwnd parent, int id, Hfont font) {
    HWND w = make(L"EDIT", model.text(), ES_AUTOHSCROLL | tabStop(model), WS_EX_CLIENTEDGE, model, parent, id, font);
    // follow() shows the control when its model is visible, so the redraw, which runs after that,
    // ends by hiding it again.
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            HWND edit = c.handle();
            if (windowText(edit) != model.text()) ::SetWindowTextW(edit, widen(model.text()).c_str());
            ::ShowWindow(edit, SW_HIDE);
        },
        nullptr);
}

ControlPtr memoView(controls::ActivityLog& model, Hwnd parent, int id, Hfont font) {
    HWND w = make(L"EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL | tabStop(model),
                  WS_EX_CLIENTEDGE, model, parent, id, font);
    ::SendMessageW(w, EM_SETLIMITTEXT, 0, 0);  // the log is never trimmed: no limit but memory
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            // An edit control breaks lines at CRLF, so the lines are joined with it and none is
            // added at the end; splitLines() undoes this. No lines and one empty line both give an
            // empty text, which comes back as no lines.
            std::wstring text;
            for (std::size_t i = 0; i < model.lines().size(); ++i) {
                if (i) text += L"\r\n";
                text += widen(model.lines()[i]);
            }
            HWND edit = c.handle();
            std::wstring shown(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
            shown.resize(static_cast<std::size_t>(::GetWindowTextW(edit, shown.data(), static_cast<int>(shown.size()))));
            // Equal text is left alone, since setting it again would move the caret to the start
            // and clear the undo buffer while the user is typing.
            if (shown != text) ::SetWindowTextW(edit, text.c_str());
        },
        [&model](NativeControl& c, unsigned code) {
            // The user's edit goes back to the model; the model's own text being put in does not.
            if (code != EN_CHANGE || c.applying()) return;
            HWND edit = c.handle();
            std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
            model.setLines(splitLines(text));
        });
}

ControlPtr labelView(controls::Label& model, Hwnd parent, int id, Hfont font) {
    HWND w = make(L"STATIC", model.caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, model, parent, id, font);
    return std::make_unique<NativeControl>(model, w, id, nullptr, nullptr);
}

ControlPtr textView(controls::Text& model, Hwnd parent, int id, Hfont font, TextWrap wrap) {
    const DWORD style = SS_NOPREFIX | (wrap == TextWrap::Words ? SS_LEFT : SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS);
    HWND w = make(L"STATIC", model.text(), style, 0, model, parent, id, font);
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            // Put in only when it differs: a static control repaints itself whole on every change.
            if (windowText(c.handle()) != model.text()) ::SetWindowTextW(c.handle(), widen(model.text()).c_str());
        },
        nullptr);
}

ControlPtr listView(controls::ListBox& model, Hwnd parent, int id, Hfont font) {
    // Not shortened to whole lines: the box keeps the size of its place.
    HWND w = make(L"LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | tabStop(model), WS_EX_CLIENTEDGE, model,
                  parent, id, font);
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            HWND box = c.handle();
            if (listBoxItems(box) != model.items()) {
                // Filled anew in one paint, where the user was in it (a list read again keeps its
                // lines).
                const auto top = ::SendMessageW(box, LB_GETTOPINDEX, 0, 0);
                ::SendMessageW(box, WM_SETREDRAW, FALSE, 0);
                ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
                for (const auto& item : model.items()) {
                    const std::wstring text = widen(item);
                    ::SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                }
                if (top > 0) ::SendMessageW(box, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
                fitListWidth(box);
                ::SendMessageW(box, WM_SETREDRAW, TRUE, 0);
                ::RedrawWindow(box, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
            }
            // -1 clears the selection; LB_SETCURSEL sends no LBN_SELCHANGE.
            if (::SendMessageW(box, LB_GETCURSEL, 0, 0) != model.selected())
                ::SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(model.selected()), 0);
        },
        [&model](NativeControl& c, unsigned code) {
            if (code == LBN_SELCHANGE) model.choose(static_cast<int>(::SendMessageW(c.handle(), LB_GETCURSEL, 0, 0)));
        });
}

ControlPtr progressView(controls::ProgressBar& model, Hwnd parent, int id) {
    HWND w = make(PROGRESS_CLASSW, "", 0, 0, model, parent, id, nullptr);
    ::SendMessageW(w, PBM_SETRANGE32, 0, kProgressRange);
    return std::make_unique<NativeControl>(
        model, w, id,
        [&model](NativeControl& c) {
            HWND bar = c.handle();
            const LONG style = ::GetWindowLongW(bar, GWL_STYLE);
            // A marquee's timer runs only while it can be seen.
            const bool marquee = model.total() == 0 && model.visible();
            if (marquee != ((style & PBS_MARQUEE) != 0)) {
                if (!marquee) ::SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
                ::SetWindowLongW(bar, GWL_STYLE, marquee ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
                if (marquee) ::SendMessageW(bar, PBM_SETMARQUEE, TRUE, 30);
            }
            if (model.total() == 0) return;
            const double part = static_cast<double>(model.done()) / static_cast<double>(model.total());
            const int position = std::clamp(static_cast<int>(part * kProgressRange), 0, kProgressRange);
            if (::SendMessageW(bar, PBM_GETPOS, 0, 0) != position) ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        },
        nullptr);
}

} // namespace view_win

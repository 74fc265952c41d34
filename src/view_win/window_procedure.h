#pragma once
// The procedure of a window whose inside is an object of ours: the object handed to
// CreateWindowExW as its last parameter learns the window's handle (its `hwnd`) at WM_NCCREATE and
// gets every message from then on (its `handle(msg, wp, lp)`); the messages before it go to the
// system's default procedure. A function of the system's calling convention that still reaches
// the object's inside.
#include <windows.h>

namespace view_win {

template <class Inside>
LRESULT CALLBACK insideProcedure(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Inside*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd = w;
        ::SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Inside*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(w, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

} // namespace view_win

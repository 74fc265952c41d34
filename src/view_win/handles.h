#pragma once
// The window system's handle types, typed, without windows.h: with STRICT (MinGW's default, and
// the SDK's) windows.h declares each as a pointer to its own struct (`struct HWND__; typedef
// HWND__* HWND;`), so the same structs declared here name the same types, and an Hwnd is an HWND.

struct HWND__;
struct HDC__;
struct HICON__;
struct HFONT__;
struct HBRUSH__;
struct HPEN__;
struct HBITMAP__;
struct HMENU__;

namespace view_win {

using Hwnd = HWND__*;
using Hdc = HDC__*;
using Hicon = HICON__*;
using Hfont = HFONT__*;
using Hbrush = HBRUSH__*;
using Hpen = HPEN__*;
using Hbitmap = HBITMAP__*;
using Hmenu = HMENU__*;

} // namespace view_win

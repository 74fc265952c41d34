#pragma once
// A modal box with a prompt, a one-line field, 확인 and 취소, made in code: the text in the field
// once the user pressed 확인 (or Enter), none when the user cancelled (취소, Esc, the close box).
#include <optional>
#include <string>

namespace view_win {

// owner: the window it is modal over (an HWND), or null for a box of its own with its own
// taskbar button, in front (the window hidden in the tray).
std::optional<std::wstring> askTextBox(void* owner, const std::wstring& title, const std::wstring& prompt);

} // namespace view_win

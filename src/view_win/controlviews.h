#pragma once
// The window's native controls, one per control model: each is made at the model's place and
// size with its caption, follows the model (visibility, enabled state, and what the kind of
// control shows), and hands the user's input to the model, which runs the handler bound to it. A
// change made from code redraws the control without running a handler: the controls report the
// user's actions only (CBN_SELCHANGE, BN_CLICKED), and the log's own change report is ignored
// while the model's text is put in.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "view_win/handles.h"
#include "view_win/look.h"

namespace view_win {

class NativeControl {
public:
    using Redraw = std::function<void(NativeControl&)>;
    using Command = std::function<void(NativeControl&, unsigned code)>;

    NativeControl(controls::Control& model, Hwnd window, int id, Redraw redraw, Command command);
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    Hwnd handle() const { return window_; }
    int id() const { return id_; }
    const controls::Control& model() const { return model_; }
    // A notification from the control (WM_COMMAND's code).
    void onCommand(unsigned code) {
        if (command_) command_(*this, code);
    }
    // True while the model's state is being put into the control.
    bool applying() const { return applying_; }

private:
    void follow();

    controls::Control& model_;
    Hwnd window_;  // a child of the window, which destroys it
    int id_;
    Redraw redraw_;
    Command command_;
    bool applying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

using ControlPtr = std::unique_ptr<NativeControl>;

// parent: the window; font: the one every control takes, kept by the window while it stands.
ControlPtr buttonView(controls::Button& model, Hwnd parent, int id, Hfont font);
ControlPtr comboView(controls::ComboBox& model, Hwnd parent, int id, Hfont font);
ControlPtr driveView(controls::DriveComboBox& model, Hwnd parent, int id, Hfont font);
ControlPtr checkView(controls::CheckBox& model, Hwnd parent, int id, Hfont font);
// A box the window keeps for its value only: never shown.
ControlPtr hiddenEditView(controls::Edit& model, Hwnd parent, int id, Hfont font);
// The activity log: editable, both scroll bars, no wrap; the user's edits go back as lines.
ControlPtr memoView(controls::ActivityLog& model, Hwnd parent, int id, Hfont font);
// A label as a static control of its own (where the window paints nothing itself): one line.
ControlPtr labelView(controls::Label& model, Hwnd parent, int id, Hfont font);
// A text of the program's: wrapped at words, or one line whose middle gives way to "..." when a
// long path does not fit.
enum class TextWrap { Words, Path };
ControlPtr textView(controls::Text& model, Hwnd parent, int id, Hfont font, TextWrap wrap);
// A list of lines with a vertical scroll bar, and a horizontal one for a line wider than the box;
// the user's selection (a click, the arrow keys) goes to the model.
ControlPtr listView(controls::ListBox& model, Hwnd parent, int id, Hfont font);
// done of total as a bar; a total of 0 as a marquee, moving only while it is shown.
ControlPtr progressView(controls::ProgressBar& model, Hwnd parent, int id);
// The bar's scale: a position of 0..kProgressRange.
constexpr int kProgressRange = 1000;

// Puts a control at its model's place and size scaled to the window's DPI, with the window's font
// of that DPI (which the window keeps while the control has it).
void placeControl(NativeControl& control, const Scale& scale, Hfont font);

// The control's text (GetWindowTextW), in UTF-8.
std::string windowText(Hwnd window);
// Lines of an edit control's text (CRLF or LF between them; none for the empty text).
std::vector<std::string> splitLines(const std::wstring& text);

} // namespace view_win

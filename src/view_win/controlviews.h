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

namespace view_win {

class NativeControl {
public:
    using Redraw = std::function<void(NativeControl&)>;
    using Command = std::function<void(NativeControl&, unsigned code)>;

    NativeControl(controls::Control& model, void* window, int id, Redraw redraw, Command command);
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    void* handle() const { return window_; }  // the HWND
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
    void* window_;
    int id_;
    Redraw redraw_;
    Command command_;
    bool applying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

using ControlPtr = std::unique_ptr<NativeControl>;

// parent: the window's HWND; font: the HFONT every control takes.
ControlPtr buttonView(controls::Button& model, void* parent, int id, void* font);
ControlPtr comboView(controls::ComboBox& model, void* parent, int id, void* font);
ControlPtr driveView(controls::DriveComboBox& model, void* parent, int id, void* font);
ControlPtr checkView(controls::CheckBox& model, void* parent, int id, void* font);
// A box the window keeps for its value only: never shown.
ControlPtr hiddenEditView(controls::Edit& model, void* parent, int id, void* font);
// The activity log: editable, both scroll bars, no wrap; the user's edits go back as lines.
ControlPtr memoView(controls::ActivityLog& model, void* parent, int id, void* font);

// The control's text (GetWindowTextW), in UTF-8.
std::string windowText(void* window);
// Lines of an edit control's text (CRLF or LF between them; none for the empty text).
std::vector<std::string> splitLines(const std::wstring& text);

} // namespace view_win

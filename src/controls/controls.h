#pragma once
// Headless models of the window's controls: exactly the state the handlers read and write, with
// the rules they rely on. The view observes them and draws them; user input sets the model and
// calls the handler. Setting a property from code never runs a click handler.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace controls {

class Observable {
public:
    using Observer = std::function<void()>;
    void observe(Observer o) { observers_.push_back(std::move(o)); }

protected:
    ~Observable() = default;
    void changed() const {
        for (const auto& o : observers_) o();
    }

private:
    std::vector<Observer> observers_;
};

// Place and size at 96 dpi, visibility and the tab order; the view lays controls out from these.
struct Geometry {
    int left = 0, top = 0, width = 0, height = 0;
};

class Control : public Observable {
public:
    Control(std::string name, Geometry g, int tab = -1) : Name(std::move(name)), geometry(g), TabOrder(tab) {}
    const std::string Name;
    const Geometry geometry;
    const int TabOrder;  // -1: not a tab stop

    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool e);

protected:
    ~Control() = default;

private:
    bool visible_ = true;
    bool enabled_ = true;
};

class Label : public Control {
public:
    Label(std::string name, Geometry g, std::string caption) : Control(std::move(name), g), Caption(std::move(caption)) {}
    const std::string Caption;
};

class Button : public Control {
public:
    Button(std::string name, Geometry g, int tab, std::string caption)
        : Control(std::move(name), g, tab), Caption(std::move(caption)) {}
    const std::string Caption;
};

// A drop-down list whose text cannot be edited. An index that names no item leaves no selection.
class ComboBox : public Control {
public:
    ComboBox(std::string name, Geometry g, int tab, std::vector<std::string> items);
    const std::vector<std::string> Items;
    int ItemIndex() const { return index_; }
    void setItemIndex(long long index);
    std::string Text() const;  // caption of the selected item; empty when none

private:
    int index_ = -1;
};

class Edit : public Control {
public:
    Edit(std::string name, Geometry g, int tab, std::string text) : Control(std::move(name), g, tab), text_(std::move(text)) {}
    const std::string& Text() const { return text_; }
    void setText(std::string t);

private:
    std::string text_;
};

class CheckBox : public Control {
public:
    CheckBox(std::string name, Geometry g, int tab, std::string caption)
        : Control(std::move(name), g, tab), Caption(std::move(caption)) {}
    const std::string Caption;
    bool Checked() const { return checked_; }
    void setChecked(bool c);  // from code: no click handler runs

private:
    bool checked_ = false;
};

// The drive selector: lists the drives present ("c:", ...), holds a current lower-case letter.
class DriveComboBox : public Control {
public:
    DriveComboBox(std::string name, Geometry g, int tab);
    // Re-reads the drives present; keeps the current letter.
    void refresh(std::vector<char> letters);
    const std::vector<std::string>& Items() const { return items_; }
    int ItemIndex() const { return index_; }
    // The current letter, or '\0' when the selector holds none.
    char Drive() const { return drive_; }
    // Equal letter (any case) with an entry selected: nothing happens. Otherwise the letter becomes
    // current in lower case and its first entry is selected; with no such entry the previous
    // selection stays shown. '\0' clears the letter and the selection.
    void setDrive(char letter);
    // The user chose an entry.
    void choose(int index);

private:
    std::vector<std::string> items_;
    int index_ = -1;
    char drive_ = '\0';
};

// The activity log: the user may type into it; it is never trimmed or saved.
class Memo : public Control {
public:
    Memo(std::string name, Geometry g, int tab, std::string text);
    const std::vector<std::string>& Lines() const { return lines_; }
    void insertFirst(std::string line);
    void clear();
    void setLines(std::vector<std::string> lines);  // user edits

private:
    std::vector<std::string> lines_;
};

// Busy indicator: twelve segments, the red one steps one place every Interval ms while enabled.
class CircularProgress : public Control {
public:
    CircularProgress(std::string name, Geometry g);
    static constexpr int Segments = 12;
    static constexpr int Interval = 100;
    int step() const { return step_; }
    void advance();  // one animation tick; does nothing while disabled

private:
    int step_ = 0;
};

class TrayIcon : public Observable {
public:
    const std::string Hint = "(주)Vorun 백업 유틸리티";
    const std::string BalloonTitle = "(주)Vorun 백업 유틸리티";
    const std::string BalloonHint = "프로그램을 보시려면 더블클릭하세요.";
    const int BalloonTimeout = 10000;  // ms; information icon
    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool Animate = false;
    void ShowBalloonHint();
    int balloonsShown() const { return balloons_; }

private:
    bool visible_ = false;
    int balloons_ = 0;
};

class Timer : public Observable {
public:
    int Interval = 1000;
    bool Enabled() const { return enabled_; }
    void setEnabled(bool e);

private:
    bool enabled_ = false;
};

enum class WindowState { wsNormal, wsMinimized };

// The form itself: visibility and state (the caption and size are the view's).
class Form : public Observable {
public:
    const std::string Caption = "(주)Vorun 백업 유틸리티";
    static constexpr int ClientWidth = 460;
    static constexpr int ClientHeight = 449;
    bool Visible() const { return visible_; }
    void setVisible(bool v);
    WindowState windowState() const { return state_; }
    void setWindowState(WindowState s);

private:
    bool visible_ = false;
    WindowState state_ = WindowState::wsNormal;
};

// The schedule clock. A reading splits the local time and fires the hour event, then the minute
// event, each only on change and with the new value. Activation fires nothing; the view's thread
// then hands it a reading about once a second.
class Clock : public Observable {
public:
    std::function<void(void* sender, std::uint16_t hours)> OnHoursChanged;
    std::function<void(void* sender, std::uint16_t minutes)> OnMinutesChanged;
    std::uint16_t Hours() const { return hours_; }
    std::uint16_t Minutes() const { return minutes_; }
    std::uint16_t Seconds() const { return seconds_; }
    bool Active() const { return active_; }
    void setActive(bool a);
    void reading(const platform::LocalTime& now);

private:
    std::uint16_t hours_ = 0, minutes_ = 0, seconds_ = 0;
    bool active_ = false;
};

} // namespace controls

#pragma once
// Headless models of the window's controls: exactly the state the handlers read and write, with
// the rules they rely on. The view observes them and draws them, and hands the user's input to
// them (click(), choose(), ...), which sets the model and runs the handler bound to it (onClick,
// ...). Setting a property from code never runs a handler.
#include <cstdint>
#include <deque>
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
    // Runs a handler bound to the model, if any.
    static void run(const std::function<void()>& handler) {
        if (handler) handler();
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
    Control(std::string objectName, Geometry g, int tab = -1) : name(std::move(objectName)), geometry(g), tabOrder(tab) {}
    const std::string name;  // the view's object name
    const Geometry geometry;
    const int tabOrder;  // -1: not a tab stop

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);

protected:
    ~Control() = default;

private:
    bool visible_ = true;
    bool enabled_ = true;
};

class Label : public Control {
public:
    Label(std::string objectName, Geometry g, std::string captionText) : Control(std::move(objectName), g), caption(std::move(captionText)) {}
    const std::string caption;
    // A label that acts on a click ("_" and "X"); none for the others.
    std::function<void()> onClick;
    void click() { run(onClick); }
};

class Button : public Control {
public:
    Button(std::string objectName, Geometry g, int tab, std::string captionText)
        : Control(std::move(objectName), g, tab), caption(std::move(captionText)) {}
    const std::string caption;
    std::function<void()> onClick;
    void click() { run(onClick); }
};

// A drop-down list whose text cannot be edited. An index that names no item leaves no selection.
class ComboBox : public Control {
public:
    ComboBox(std::string objectName, Geometry g, int tab, std::vector<std::string> itemList);
    const std::vector<std::string> items;
    int itemIndex() const { return index_; }
    void setItemIndex(long long index);
    std::string text() const;  // caption of the selected item; empty when none
    // The user chose an item: it is selected, then the handler runs.
    std::function<void()> onChosen;
    void choose(int index) {
        setItemIndex(index);
        run(onChosen);
    }

private:
    int index_ = -1;
};

class Edit : public Control {
public:
    Edit(std::string objectName, Geometry g, int tab, std::string text) : Control(std::move(objectName), g, tab), text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    void setText(std::string t);

private:
    std::string text_;
};

class CheckBox : public Control {
public:
    CheckBox(std::string objectName, Geometry g, int tab, std::string captionText)
        : Control(std::move(objectName), g, tab), caption(std::move(captionText)) {}
    const std::string caption;
    bool checked() const { return checked_; }
    void setChecked(bool c);  // from code: no click handler runs
    // The user's click (or space bar) left the box in this state: it is taken, then the handler runs.
    std::function<void()> onClick;
    void click(bool nowChecked) {
        setChecked(nowChecked);
        run(onClick);
    }

private:
    bool checked_ = false;
};

// A line or two of text that the program rewrites (a stage, a result); not a tab stop.
class Text : public Control {
public:
    Text(std::string objectName, Geometry g) : Control(std::move(objectName), g) {}
    const std::string& text() const { return text_; }
    void setText(std::string t);

private:
    std::string text_;
};

// A list of lines, at most one of them selected. Setting new lines keeps the selection on the line
// of the same key (the program's own identity of a line, such as a file's path), else none.
class ListBox : public Control {
public:
    ListBox(std::string objectName, Geometry g, int tab) : Control(std::move(objectName), g, tab) {}
    const std::vector<std::string>& items() const { return items_; }
    int selected() const { return selected_; }
    void setItems(std::vector<std::string> items, std::vector<std::string> keys);
    void setSelected(long long index);  // from code: no handler runs
    // The user selected a line (-1: none): it is taken, then the handler runs.
    std::function<void()> onChosen;
    void choose(long long index) {
        setSelected(index);
        run(onChosen);
    }

private:
    std::vector<std::string> items_, keys_;
    int selected_ = -1;
};

// How far long work has come: done of total, or, with a total of 0, work whose end cannot be told
// (the view shows it moving without a measure).
class ProgressBar : public Control {
public:
    ProgressBar(std::string objectName, Geometry g) : Control(std::move(objectName), g) {}
    std::uint64_t done() const { return done_; }
    std::uint64_t total() const { return total_; }
    void setProgress(std::uint64_t done, std::uint64_t total);

private:
    std::uint64_t done_ = 0, total_ = 0;
};

// The drive selector: lists the drives present ("c:", ...), holds a current lower-case letter.
class DriveComboBox : public Control {
public:
    DriveComboBox(std::string objectName, Geometry g, int tab);
    // Re-reads the drives present; keeps the current letter.
    void refresh(std::vector<char> letters);
    const std::vector<std::string>& items() const { return items_; }
    int itemIndex() const { return index_; }
    // The current letter, or '\0' when the selector holds none.
    char drive() const { return drive_; }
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
class ActivityLog : public Control {
public:
    ActivityLog(std::string objectName, Geometry g, int tab, std::string text);
    const std::vector<std::string>& lines() const { return lines_; }
    void insertFirst(std::string line);
    void clear();
    void setLines(std::vector<std::string> lines);  // user edits

private:
    std::vector<std::string> lines_;
};

// Busy indicator: twelve segments, the red one steps one place every kStepMs while enabled.
class BusyRing : public Control {
public:
    BusyRing(std::string objectName, Geometry g);
    static constexpr int kSegments = 12;
    static constexpr int kStepMs = 100;
    int step() const { return step_; }
    void advance();  // one animation tick; does nothing while disabled

    // Where a segment (0 at the top, counted clockwise) stands against the step: the segment at
    // the step is the current one, those before it are behind, those after it ahead.
    enum class Phase { Behind, Current, Ahead };
    Phase phase(int segment) const {
        if (segment == step_) return Phase::Current;
        return segment < step_ ? Phase::Behind : Phase::Ahead;
    }

private:
    int step_ = 0;
};

// What the tray icon shows of the backups: no run and no archive known yet, the newest run
// succeeded (and its archive, once tried, restored), the newest run failed or the trial restore of
// the newest archive did, no good archive for longer than the schedule allows.
enum class HealthState { None, Good, Failed, Stale };

// An item of the tray icon's menu; one of id 0 without text is a line between groups of items.
struct TrayMenuItem {
    int id = 0;
    std::string text;
    bool enabled = true;
    bool operator==(const TrayMenuItem&) const = default;
};

// A balloon over the tray icon.
struct Balloon {
    enum class Kind { Information, Warning };
    std::string title;
    std::string text;
    Kind kind = Kind::Information;
    int serial = 0;  // 1 for the first balloon shown, and so on
};

class TrayIcon : public Observable {
public:
    TrayIcon(std::string hintText, std::string balloonTitleText, std::string balloonBody, std::string failureTitle)
        : hint(std::move(hintText)), balloonTitle(std::move(balloonTitleText)), balloonText(std::move(balloonBody)),
          failureBalloonTitle(std::move(failureTitle)) {}
    const std::string hint;
    const std::string balloonTitle;
    const std::string balloonText;
    const std::string failureBalloonTitle;
    static constexpr int kBalloonTimeoutMs = 10000;
    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool animate = false;

    // The backups' health: the state the icon's badge tells, and the tool tip that explains it
    // (the hint alone until the health has told one).
    HealthState healthState() const { return state_; }
    const std::string& toolTip() const { return toolTip_.empty() ? hint : toolTip_; }
    void setHealth(HealthState state, std::string toolTip);

    // The balloons, in the order they were asked for: the one that tells how to bring the window
    // back, and a warning for a run that failed while the window was hidden. A view shows each
    // one it has not seen yet (balloonsAfter the serial of the last it took) while the icon stands.
    void showBalloon();
    void showFailureBalloon(std::string text);
    std::vector<Balloon> balloonsAfter(int serial) const;
    int balloonsShown() const { return shown_; }
    int failureBalloons() const { return failures_; }
    const std::string& failureBalloonText() const { return failureText_; }

    // A double-click on the icon, with any mouse button.
    std::function<void()> onDoubleClick;
    void doubleClick() { run(onDoubleClick); }

    // The menu the right button opens (once the double-click interval has passed without a second
    // press) and the keyboard's menu key on the selected icon; a view builds it from these each
    // time it opens. Choosing an enabled item runs onMenuItem with its id.
    const std::vector<TrayMenuItem>& menu() const { return menu_; }
    void setMenu(std::vector<TrayMenuItem> items);
    std::function<void(int id)> onMenuItem;
    void chooseMenuItem(int id);

private:
    void push(Balloon b);
    // A view takes the new ones as they come; a few are kept for one that follows late.
    static constexpr std::size_t kKept = 8;

    bool visible_ = false;
    HealthState state_ = HealthState::None;
    std::string toolTip_;
    std::vector<TrayMenuItem> menu_;
    std::deque<Balloon> balloons_;
    int shown_ = 0;
    int failures_ = 0;
    std::string failureText_;
};

class Timer : public Observable {
public:
    int intervalMs = 1000;
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // The view's timer came round.
    std::function<void()> onTimeout;
    void timeout() { run(onTimeout); }

private:
    bool enabled_ = false;
};

enum class WindowState { Normal, Minimized };

// The window itself: visibility and state (the caption and size are the view's).
class Window : public Observable {
public:
    explicit Window(std::string captionText) : caption(std::move(captionText)) {}
    const std::string caption;
    static constexpr int kClientWidth = 460;
    static constexpr int kClientHeight = 449;
    bool visible() const { return visible_; }
    void setVisible(bool v);
    WindowState windowState() const { return state_; }
    void setWindowState(WindowState s);
    // A close request of the user's through the system (Alt+F4, the taskbar's close), never the
    // "X" label's.
    std::function<void()> onCloseRequest;
    void requestClose() { run(onCloseRequest); }
    // The session ends (a logoff, a shutdown, a termination request): the program ends, as soon
    // as the work under way allows.
    std::function<void()> onSessionEnd;
    void endSession() { run(onSessionEnd); }
    // Why the program must not end now (work under way that must finish), for the system to show
    // when it asks; empty when it may end at once.
    const std::string& busyReason() const { return busyReason_; }
    void setBusyReason(std::string reason);

private:
    bool visible_ = false;
    WindowState state_ = WindowState::Normal;
    std::string busyReason_;
};

// The schedule clock. A reading splits the local time and fires the hour event, then the minute
// event, each only on change and with the new value. Activation fires nothing; the view's thread
// then hands it a reading about once a second.
class Clock : public Observable {
public:
    std::function<void(int hour)> onHourChanged;
    std::function<void(int minute)> onMinuteChanged;
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    bool active() const { return active_; }
    void setActive(bool a);
    void reading(const platform::LocalTime& now);
    // The view's clock thread handed a reading over; nothing happens before activation.
    std::function<void()> onTick;
    void tick() {
        if (active_) run(onTick);
    }

private:
    int hour_ = 0, minute_ = 0, second_ = 0;
    bool active_ = false;
};

} // namespace controls

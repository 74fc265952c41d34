#include "controls/controls.h"

#include <cctype>

namespace controls {

void Control::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    changed();
}

// Starts on the first item, or on -1, meaning no selection, when the list is empty.
ComboBox::ComboBox(std::string objectName, Geometry g, int tab, std::vector<std::string> itemList)
    : Control(std::move(objectName), g, tab), items(std::move(itemList)) {
    index_ = this->items.empty() ? -1 : 0;
}

void ComboBox::setItemIndex(long long index) {
    // An index outside the list clears the selection: with three items, both 3 and -5 become -1.
    // The range is tested before narrowing to int, so a huge value cannot wrap round to a valid
    // position.
    const int i = (index >= 0 && index < static_cast<long long>(items.size())) ? static_cast<int>(index) : -1;
    if (i == index_) return;
    index_ = i;
    changed();
}

std::string ComboBox::text() const { return index_ < 0 ? std::string() : items[static_cast<std::size_t>(index_)]; }

void Edit::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    changed();
}

void Text::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    changed();
}

void ListBox::setItems(std::vector<std::string> items, std::vector<std::string> keys) {
    keys.resize(items.size());
    const std::string chosenKey = selected_ >= 0 ? keys_[static_cast<std::size_t>(selected_)] : std::string();
    items_ = std::move(items);
    keys_ = std::move(keys);
    selected_ = -1;
    if (!chosenKey.empty())
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == chosenKey) {
                selected_ = static_cast<int>(i);
                break;
            }
    changed();
}

void ListBox::setSelected(long long index) {
    const int i = (index >= 0 && index < static_cast<long long>(items_.size())) ? static_cast<int>(index) : -1;
    if (i == selected_) return;
    selected_ = i;
    changed();
}

void ProgressBar::setProgress(std::uint64_t done, std::uint64_t total) {
    if (total != 0 && done > total) done = total;
    if (done == done_ && total == total_) return;
    done_ = done;
    total_ = total;
    changed();
}

void CheckBox::setChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    changed();
}

DriveComboBox::DriveComboBox(std::string objectName, Geometry g, int tab) : Control(std::move(objectName), g, tab) {}

// Rebuilds the list but keeps drive_, even when that letter is gone. With drive_ 'e' and letters C
// and D, nothing is selected; a later refresh that includes E selects it again.
void DriveComboBox::refresh(std::vector<char> letters) {
    items_.clear();
    for (char l : letters) items_.push_back(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(l)))) + ":");
    index_ = -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (drive_ != '\0' && items_[i][0] == drive_) {
            index_ = static_cast<int>(i);
            break;
        }
    changed();
}

void DriveComboBox::setDrive(char letter) {
    if (letter == '\0') {
        if (drive_ == '\0' && index_ < 0) return;
        drive_ = '\0';
        index_ = -1;
        changed();
        return;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // The letter alone is not enough to return early: after a refresh drive_ may name a drive with
    // no item selected, and the list must then be searched again.
    if (index_ >= 0 && lower == drive_) return;
    drive_ = lower;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i][0] == lower) {
            index_ = static_cast<int>(i);
            break;
        }
    changed();
}

// An index outside the list is ignored and the selection stays, unlike ComboBox::setItemIndex,
// which clears it.
void DriveComboBox::choose(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    index_ = index;
    drive_ = items_[static_cast<std::size_t>(index)][0];
    changed();
}

ActivityLog::ActivityLog(std::string objectName, Geometry g, int tab, std::string text) : Control(std::move(objectName), g, tab) {
    lines_.push_back(std::move(text));
}

// Puts the new line at the top, moving all the existing lines down by one.
void ActivityLog::insertFirst(std::string line) {
    lines_.insert(lines_.begin(), std::move(line));
    changed();
}

void ActivityLog::clear() {
    lines_.clear();
    changed();
}

void ActivityLog::setLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    changed();
}

// Starts hidden and disabled; advance() does nothing until the ring is enabled.
BusyRing::BusyRing(std::string objectName, Geometry g) : Control(std::move(objectName), g) {
    setVisible(false);
    setEnabled(false);
}

void BusyRing::advance() {
    if (!enabled()) return;
    step_ = (step_ + 1) % kSegments;
    changed();
}

void TrayIcon::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    changed();
}

// Both values are compared, so a new tooltip under an unchanged state is still announced.
void TrayIcon::setHealth(HealthState state, std::string toolTip) {
    if (state == state_ && toolTip == toolTip_) return;
    state_ = state;
    toolTip_ = std::move(toolTip);
    changed();
}

void TrayIcon::setMenu(std::vector<TrayMenuItem> items) {
    if (items == menu_) return;
    menu_ = std::move(items);
    changed();
}

// The first item with the id decides: a disabled one ends the search without a call, and an
// unknown id does nothing. Returning straight after the callback also matters because a handler
// that calls setMenu() replaces the list being walked.
void TrayIcon::chooseMenuItem(int id) {
    for (const auto& item : menu_)
        if (item.id == id) {
            if (item.enabled && onMenuItem) onMenuItem(id);
            return;
        }
}

// The serial comes from a running count, not from the position in the queue, so it stays valid
// when the oldest balloon is dropped beyond kKept.
void TrayIcon::push(Balloon b) {
    b.serial = ++shown_;
    balloons_.push_back(std::move(b));
    if (balloons_.size() > kKept) balloons_.pop_front();
    changed();
}

void TrayIcon::showBalloon() { push({balloonTitle, balloonText, Balloon::Kind::Information}); }

void TrayIcon::showFailureBalloon(std::string text) {
    ++failures_;
    // Copied before the push, which moves text away.
    failureText_ = text;
    push({failureBalloonTitle, std::move(text), Balloon::Kind::Warning});
}

// A caller passes the last serial it has seen: with 4, 5 and 6 still kept, 4 returns 5 and 6,
// oldest first. Balloons already dropped from the queue are not returned.
std::vector<Balloon> TrayIcon::balloonsAfter(int serial) const {
    std::vector<Balloon> after;
    for (const Balloon& b : balloons_)
        if (b.serial > serial) after.push_back(b);
    return after;
}

void Timer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    changed();
}

void Window::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    changed();
}

void Window::setBusyReason(std::string reason) {
    if (reason == busyReason_) return;
    busyReason_ = std::move(reason);
    changed();
}

void Window::setWindowState(WindowState s) {
    if (s == state_) return;
    state_ = s;
    changed();
}

void Clock::setActive(bool a) {
    if (a == active_) return;
    active_ = a;
    changed();
}

// Both comparisons are made before the fields are overwritten, and all three fields are stored
// before a handler runs, so handlers find the complete new time. From 9:59 to 10:00 the hour's
// handler runs first, then the minute's; from 9:15 to 10:15 only the hour's does. A change of
// seconds alone calls neither.
void Clock::reading(const platform::LocalTime& now) {
    const bool hourChanged = now.hour != hour_;
    const bool minuteChanged = now.minute != minute_;
    hour_ = now.hour;
    minute_ = now.minute;
    second_ = now.second;
    if (hourChanged && onHourChanged) onHourChanged(hour_);
    if (minuteChanged && onMinuteChanged) onMinuteChanged(minute_);
}

} // namespace controls

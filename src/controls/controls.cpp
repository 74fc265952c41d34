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

ComboBox::ComboBox(std::string name, Geometry g, int tab, std::vector<std::string> items)
    : Control(std::move(name), g, tab), Items(std::move(items)) {
    index_ = Items.empty() ? -1 : 0;
}

void ComboBox::setItemIndex(long long index) {
    const int i = (index >= 0 && index < static_cast<long long>(Items.size())) ? static_cast<int>(index) : -1;
    if (i == index_) return;
    index_ = i;
    changed();
}

std::string ComboBox::Text() const { return index_ < 0 ? std::string() : Items[static_cast<std::size_t>(index_)]; }

void Edit::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    changed();
}

void CheckBox::setChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    changed();
}

DriveComboBox::DriveComboBox(std::string name, Geometry g, int tab) : Control(std::move(name), g, tab) {}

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
    if (index_ >= 0 && lower == drive_) return;
    drive_ = lower;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i][0] == lower) {
            index_ = static_cast<int>(i);
            break;
        }
    changed();
}

void DriveComboBox::choose(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    index_ = index;
    drive_ = items_[static_cast<std::size_t>(index)][0];
    changed();
}

Memo::Memo(std::string name, Geometry g, int tab, std::string text) : Control(std::move(name), g, tab) {
    lines_.push_back(std::move(text));
}

void Memo::insertFirst(std::string line) {
    lines_.insert(lines_.begin(), std::move(line));
    changed();
}

void Memo::clear() {
    lines_.clear();
    changed();
}

void Memo::setLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    changed();
}

CircularProgress::CircularProgress(std::string name, Geometry g) : Control(std::move(name), g) {
    setVisible(false);
    setEnabled(false);
}

void CircularProgress::advance() {
    if (!Enabled()) return;
    step_ = (step_ + 1) % Segments;
    changed();
}

void TrayIcon::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    changed();
}

void TrayIcon::ShowBalloonHint() {
    ++balloons_;
    changed();
}

void Timer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    changed();
}

void Form::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    changed();
}

void Form::setWindowState(WindowState s) {
    if (s == state_) return;
    state_ = s;
    changed();
}

void Clock::setActive(bool a) {
    if (a == active_) return;
    active_ = a;
    changed();
}

void Clock::reading(const platform::LocalTime& now) {
    const auto h = static_cast<std::uint16_t>(now.hour);
    const auto m = static_cast<std::uint16_t>(now.minute);
    const bool hourChanged = h != hours_;
    const bool minuteChanged = m != minutes_;
    hours_ = h;
    minutes_ = m;
    seconds_ = static_cast<std::uint16_t>(now.second);
    if (hourChanged && OnHoursChanged) OnHoursChanged(this, h);
    if (minuteChanged && OnMinutesChanged) OnMinutesChanged(this, m);
}

} // namespace controls

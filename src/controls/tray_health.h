#pragma once
// What the tray shows of the backups' health: one of the states, the tool tip that explains it,
// and the balloons of runs that failed while the window was hidden. The core sets it; each view
// draws the state's icon, sets the tool tip and shows each new balloon.
#include <string>
#include <utility>

#include "controls/controls.h"

namespace controls {

enum class HealthState {
    None,    // no run and no archive known yet
    Good,    // the newest run succeeded (and its archive, once tried, restored)
    Failed,  // the newest run failed, or the trial restore of the newest archive did
    Stale,   // no good archive for longer than the schedule allows
};

class TrayHealth : public Observable {
public:
    HealthState state() const { return state_; }
    // The whole tool tip: the tray's hint, then a line per fact.
    const std::string& toolTip() const { return toolTip_; }
    void set(HealthState state, std::string toolTip) {
        if (state == state_ && toolTip == toolTip_) return;
        state_ = state;
        toolTip_ = std::move(toolTip);
        changed();
    }

    // A balloon for a failed run: its text is the failure's short reason.
    void showFailureBalloon(std::string text) {
        balloonText_ = std::move(text);
        ++balloons_;
        changed();
    }
    int failureBalloons() const { return balloons_; }
    const std::string& failureBalloonText() const { return balloonText_; }

private:
    HealthState state_ = HealthState::None;
    std::string toolTip_;
    std::string balloonText_;
    int balloons_ = 0;
};

} // namespace controls

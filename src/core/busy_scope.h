#pragma once
// The busy state of a backup run or a restore for as long as it lasts: the ring shown (turning for
// a backup run, standing still for a restore) and, for a backup run, the busy flag that refuses a
// second run and the "X" control. Undone on every way out, a failure included.
#include "controls/controls.h"

class BusyScope {
public:
    // A backup run: the flag set, the ring shown and turning.
    BusyScope(bool& backupRunning, controls::BusyRing& ring) : flag_(&backupRunning), ring_(ring) {
        *flag_ = true;
        ring_.setVisible(true);
        ring_.setEnabled(true);
    }
    // A restore: the ring shown, standing still; the flag is not its business.
    explicit BusyScope(controls::BusyRing& ring) : ring_(ring) { ring_.setVisible(true); }
    ~BusyScope() {
        if (flag_) *flag_ = false;
        ring_.setEnabled(false);
        ring_.setVisible(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool* flag_ = nullptr;
    controls::BusyRing& ring_;
};

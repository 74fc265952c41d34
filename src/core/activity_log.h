#pragma once
// Writes the service requests' events into the activity log, newest on top, after a time stamp.
#include <string_view>

#include "controls/controls.h"
#include "core/jobs.h"
#include "platform/clock.h"

class ActivityLogWriter {
public:
    ActivityLogWriter(controls::ActivityLog& log, platform::Clock& clock) : log_(log), clock_(clock) {}
    // A failure to write the line must not disturb the request it reports on.
    void write(std::string_view event) noexcept;
    // From a job's work: the line, stamped now, is written on the window's thread.
    void writeFromWork(Jobs& jobs, std::string_view event) noexcept;

private:
    controls::ActivityLog& log_;
    platform::Clock& clock_;
};

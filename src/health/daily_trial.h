#pragma once
// The day's trial restore as the program lives it: when it may start (once a day, at a clock
// minute, never beside a run or the restore command, never in quiet hours), the job that runs it,
// the health told of its result, the user's commands that came meanwhile kept for its end, and
// what follows it unless the program is closing by then.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/jobs.h"
#include "core/main_state.h"
#include "core/shell.h"
#include "core/window_controls.h"
#include "fbservice/fbservice.h"
#include "health/health.h"
#include "health/trial_restore.h"
#include "platform/clock.h"

namespace health {

class DailyTrial {
public:
    DailyTrial(const MainState& state, const WindowControls& controls, fbservice::ClientLibrary& clientLibrary,
               Health& health, Shell& shell, Jobs& jobs, std::string servicePassword)
        : state_(state), controls_(controls), clientLibrary_(clientLibrary), health_(health), jobs_(jobs),
          restore_(clientLibrary, shell, jobs, std::move(servicePassword)) {}

    // From the trial's start to the end of its ending.
    bool running() const { return running_; }
    // While the trial runs: the user's command is kept, to run once it has ended (in order, after
    // onEnded), and true returned. Otherwise false, and the caller runs it now.
    bool deferred(std::function<void()> command);
    // At a clock minute (now, as the clock was read): starts the day's trial of the newest good
    // archive when it is due. Throws what starting a job throws.
    void startIfDue(const platform::LocalTime& now);

    // Asked at the trial's end: the program is closing, so no new work starts (the kept commands
    // are dropped).
    std::function<bool()> closing;
    // At the trial's end, before the kept commands, unless closing: the trial began at `start`
    // (the schedule's minutes it held the thread across are the caller's).
    std::function<void(const platform::LocalTime& start)> onEnded;
    // Every trial's result, once the health has it (whether or not the program is closing).
    std::function<void(const TrialResult& result)> onResult;

private:
    bool due(const platform::LocalTime& now) const;
    void ended(const TrialResult& result, const platform::LocalTime& start);

    const MainState& state_;
    const WindowControls& controls_;
    fbservice::ClientLibrary& clientLibrary_;
    Health& health_;
    Jobs& jobs_;
    TrialRestore restore_;
    bool running_ = false;
    std::vector<std::function<void()>> kept_;
};

} // namespace health

#pragma once
// Archive retention: archives in the backup folder whose names begin with a date older than a
// cut-off are deleted. The date is read from the name alone, never from the file's times. The
// second destination, when one is set, is swept by the same rules with the same cut-off, after the
// backup folder; there only our archives' exact names are touched (the folder may be the user's
// own), and whatever it meets there is passed over in silence.
#include <string>
#include <vector>

#include "core/main_state.h"
#include "platform/clock.h"

class ArchiveSweep {
public:
    ArchiveSweep(const MainState& state, platform::Clock& clock) : state_(state), clock_(clock) {}

    // At the first show: archives older than a week. Whatever it meets, start-up goes on; a name
    // whose date does not convert ends the pass.
    void atStartup() noexcept;
    // At noon: archives older than four days. A name whose date does not convert is skipped; a
    // failure to take the time or list the folder reaches the caller.
    void atNoon();

    // The names (no folder) of the files of folder that match mask, in file-system order.
    static std::vector<std::string> listFiles(const std::string& folder, const std::string& mask);

private:
    void sweep(const std::string& folder, const std::string& cutoff, bool stopOnBadName, bool oursOnly);
    void sweepSecond(const std::string& cutoff) noexcept;
    std::string cutoff(int hours) const;

    const MainState& state_;
    platform::Clock& clock_;
};

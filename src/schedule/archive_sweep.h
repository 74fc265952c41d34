#pragma once
// Archive retention: archives in the backup folder whose names begin with a date older than a
// cut-off are deleted. The date is read from the name alone, never from the file's times. The
// second destination, when one is set, is swept by the same rules with the same cut-off, after the
// backup folder; there only our archives' exact names are touched (the folder may be the user's
// own), and whatever it meets there is passed over in silence. It is swept as an errand (a share
// gone offline holds no window for its network's timeout); its log lines come after.
// Whatever their age, the newest three archives of each database in a folder stay, and so do the
// archives the caller names (the newest one that was read back good, and its copy): days of failing
// runs never leave a shop without a backup. The log says which old archive stayed for it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/activity_log.h"
#include "core/jobs.h"
#include "core/main_state.h"
#include "platform/clock.h"

class ArchiveSweep {
public:
    // keep: asked at each sweep for the program paths of archives it must not delete.
    ArchiveSweep(const MainState& state, platform::Clock& clock, ActivityLogWriter& log, Jobs& jobs,
                 std::function<std::vector<std::string>()> keep = {})
        : state_(state), clock_(clock), log_(log), jobs_(jobs), keep_(std::move(keep)) {}

    // How many of each database's newest archives a folder keeps whatever their age.
    static constexpr int kNewestKept = 3;

    // At the first show: archives older than a week. Whatever it meets, start-up goes on; a name
    // whose date does not convert ends the pass.
    void atStartup() noexcept;
    // At noon: archives older than four days. A name whose date does not convert is skipped; a
    // failure to take the time or list the folder reaches the caller.
    void atNoon();

    // The names (no folder) of the files of folder that match mask, in file-system order.
    static std::vector<std::string> listFiles(const std::string& folder, const std::string& mask);

private:
    void sweepBackupFolder(const std::string& cutoff, bool stopOnBadName);
    void sweepSecond(const std::string& cutoff) noexcept;
    std::string cutoff(int hours) const;
    std::vector<std::string> keptPaths() const noexcept;

    const MainState& state_;
    platform::Clock& clock_;
    ActivityLogWriter& log_;
    Jobs& jobs_;
    std::function<std::vector<std::string>()> keep_;
};

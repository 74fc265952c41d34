#pragma once
// The daily proof that an archive restores: its entry is read back into a scratch folder under the
// system's temporary folder, restored there into a new database (create-only) by the embedded
// engine, required to have run to its end, the database then validated by Firebird (every page
// and record) and its header read to see it open for use, and the scratch folder removed again,
// whatever happened. The archive is only read; nothing else is touched but the scratch folders that earlier
// trials left when the program ended midway, which are removed first.
#include <chrono>
#include <functional>
#include <string>

#include "core/jobs.h"
#include "core/shell.h"
#include "fbservice/fbservice.h"
#include "health/health.h"
#include "platform/clock.h"

namespace health {

// The checks a restored database must pass before it counts, whoever restored it: Firebird's own
// validation (every page and record), its header open for use (a restore that stopped early, or
// one that could not activate an index, leaves it shut down or in maintenance), and no index left
// inactive. `how` says how to reach it (the library, the embedded engine or the server, the
// account, the silence limit). Throws platform::Error: what failed, then the service's message
// on one line.
void checkRestoredDatabase(const fbservice::ServiceRequest& how, const std::string& database);

// The service's message on one line, so a tool tip's or a box's line shows what it found
// ("Summary of validation errors / Number of data page errors : 1").
std::string oneLine(const std::string& message);

class TrialRestore {
public:
    // The request uses the client library's settings of the moment, as the restore command does
    // (the owner names the store's library first when the archive is the store's).
    // tempRoot: the native folder the scratch folder is made in; empty: the system's temporary
    // folder, taken at each trial.
    // Runs in a job's work: the hourglass reaches the window through jobs.
    TrialRestore(fbservice::ClientLibrary& clientLibrary, Shell& shell, Jobs& jobs, std::string servicePassword,
                 std::string tempRoot = {});

    // Never throws: a failure is the result's reason. time is the result's time.
    TrialResult run(const std::string& archive, const platform::LocalTime& time) noexcept;

    // For tests: a shorter limit of a silent service, and a look at the restored database (its
    // native path) before it is validated.
    std::chrono::seconds silenceLimit = fbservice::kServiceSilenceLimit;
    std::function<void(const std::string& database)> afterRestore;

private:
    void restore(const std::string& archive);
    void check(const std::string& database);
    template <class Request>
    void prepare(Request& request);

    fbservice::ClientLibrary& clientLibrary_;
    Shell& shell_;
    Jobs& jobs_;
    std::string servicePassword_;
    std::string tempRoot_;
};

} // namespace health

#pragma once
// A restore point brought back beside the live database, never over it: the archive's entry
// unpacked with its CRC-32 checked, restored into a new database (create-only) in the live
// database's folder, under a scratch name until it has passed the daily trial's checks
// (validation, the header open for use, no index left inactive), then under a name a user
// understands: "<live name>_restored_<the archive's stamp>.fdb". The live database is never
// written. Runs in a job's work; a cancel removes the new database and every scratch file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fbservice/fbservice.h"
#include "platform/error.h"

namespace point_restore {

// Where a restore is, as the window shows it.
enum class Stage { Unpacking, Restoring, Checking };
struct Progress {
    Stage stage = Stage::Unpacking;
    std::uint64_t done = 0, total = 0;  // unpacking: bytes written of the entry's declared size
    std::string line;                   // restoring: the service's last line
};

struct Plan {
    std::string archive;       // program path
    std::string liveDatabase;  // program path of the live database
    // The delivery-agency profile: the server on this machine restores (over TCP, at host), and
    // the database is its file, as the live one is. Else the embedded engine of the client library.
    bool server = false;
    std::string host;
    fbservice::ClientLibrary* clientLibrary = nullptr;
    std::string user;
    std::string password;
    std::chrono::seconds silenceLimit = fbservice::kServiceSilenceLimit;
};

// The restore's failure when the user cancelled it: nothing of it is left.
class Cancelled : public platform::Error {
public:
    Cancelled();
};

// The name the restored database gets: the live database's name without its extension,
// "_restored_", the stamp of the archive's name, and ".fdb" ("vorundb_restored_2612171330.fdb").
// ASCII, so that the engine opens it on any code page: a live name beyond ASCII becomes
// "database". Of a name taken already, the first free "…_2.fdb", "…_3.fdb"… Program path.
std::string restoredName(const std::string& liveDatabase, std::string_view archiveName);

// Brings the archive back; returns the restored database's program path. Throws platform::Error
// with the reason in Korean (Cancelled when cancel was set); nothing is left then but what was
// there before. progress is told on the work's thread.
std::string restoreBeside(const Plan& plan, const std::function<void(const Progress&)>& progress,
                          const std::atomic<bool>& cancel);

// The scratch files a restore that never ended (the program ended or crashed midway) left in the
// database's folder: "<…>_restored_<stamp>[_n].fdb.restoring" and ".fbk.restoring". Removed at
// start; never throws.
void removeLeftovers(const std::string& databaseFolder) noexcept;

} // namespace point_restore

#pragma once
// Firebird service access: the driver link and the backup and restore requests, over the classic
// Services API of the client library loaded when a request runs (one binary serves 2.5-era and
// 3.0+ client libraries). No Firebird header is needed here.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform { class Library; }

namespace fbservice {

// A failure of the client library or the service: the message is the library's (the server's for
// service errors) own text; it never carries the password.
using Error = platform::Error;

class ClientApi;  // resolved entry points of a loaded client library

// Which client library a request loads: a non-empty path names exactly the file (a path without
// extension means that path with ".dll"); an empty one means the platform's default names.
class ClientLibrary {
public:
    ClientLibrary();
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    std::string path;  // program path (Windows form or native)
    bool embedded = false;

    // Lets go of a loaded library, so the next request loads what the settings name then. A call
    // of a request still out in it (one given up, which has not returned yet) keeps it loaded until
    // that call returns.
    void release() noexcept;

    // The loaded client library, loading it first when needed. Throws Error.
    const ClientApi& api();
    // The same, shared with whoever must keep it loaded: a request's calls. Private to fbservice.
    struct Loaded;
    std::shared_ptr<const Loaded> load();

    // The files that api() would try, in order (native paths or bare names for the system search).
    std::vector<std::string> candidates() const;

    // The program is ending: a request whose call to the library is overdue (a server that stopped
    // answering) gives it up at once, not at its silence limit. A request that works goes on to its
    // end. From any thread.
    void endRequested() noexcept { ending_ = true; }
    const std::atomic<bool>& ending() const noexcept { return ending_; }

private:
    std::shared_ptr<Loaded> loaded_;
    std::atomic<bool> ending_{false};
};

// How the service manager is reached: through the client library on this machine, or over TCP/IP.
enum class Protocol { Local, TcpIp };

enum class BackupOption : unsigned { IgnoreLimbo = 0x02 };
enum class RestoreOption : unsigned { Replace = 0x1000, Create = 0x2000 };

// How long a request may go without a line of output and without progress (its file growing)
// before it is ended as a failure: a server that stops answering, a share that stalls. A healthy
// backup of the 345 MB reference database is never silent for more than a few seconds.
inline constexpr std::chrono::seconds kServiceSilenceLimit{5 * 60};

// What every request shares.
class ServiceRequest {
public:
    ClientLibrary* clientLibrary = nullptr;
    std::string host;
    Protocol protocol = Protocol::Local;
    std::string user;
    std::string password;
    std::function<void()> onStarting;  // before anything else of the request
    std::function<void()> onFinished;  // only after a request that succeeded
    // Each line of the service's output as it comes, on the request's thread (a restore's says how
    // far it got).
    std::function<void(const std::string& line)> onLine;
    // Tests shorten it; whole seconds, one at least.
    std::chrono::seconds silenceLimit = kServiceSilenceLimit;
    // After a request: the longest it went without a sign of the service (as far as the queries'
    // few seconds' wait lets it be seen), for benchmarks and the margin to the limit.
    std::chrono::milliseconds longestSilence{0};

protected:
    ~ServiceRequest() = default;

    // What a request makes of the service's output: it sees each line as it comes, then, once the
    // service has ended and before onFinished, decides whether the work was done (throws Error
    // if not). Either may be empty.
    // progress, when given, is a figure that changes while the service works without a word
    // (the size of the file it writes).
    struct OutputCheck {
        std::function<void(const std::string& line)> line;
        std::function<void()> finished;
        std::function<std::uint64_t()> progress;
    };

    // Fires onStarting, loads the library, attaches to the service manager, starts the action in
    // spb, reads the service's output until it ends, detaches, runs the check, then fires
    // onFinished. A service silent for silenceLimit is left (detached) and the request fails with
    // a message naming it by `service` (one of the names in messages.h); so is a call to the
    // library that does not return within that limit (a server that stopped answering: the call
    // is left to end on a thread the request no longer waits for).
    void execute(const std::string& startSpb, const std::string& service, const OutputCheck& check = {});
};

class BackupRequest : public ServiceRequest {
public:
    // Program paths (Windows form or native), handed to the service as native paths: the service
    // manager, embedded or the server on 127.0.0.1, reads this machine's file system.
    std::string database;
    std::string backupFile;
    BackupOption options = BackupOption::IgnoreLimbo;
    void run();
};

class RestoreRequest : public ServiceRequest {
public:
    std::string database;
    std::string backupFile;
    RestoreOption options = RestoreOption::Create;
    // Succeeds only for a restore that ran to its end: a backup file that ends early (a copy that
    // stopped partway, say) is an Error, though the service itself reports none.
    void run();
};

// Firebird's own validation of a database, as `gfix -v -full` makes it: every page and every
// record read and checked. It needs the database to itself: meant for a scratch copy nobody else
// has open. Errors found are an Error carrying the service's own summary.
class ValidationRequest : public ServiceRequest {
public:
    std::string database;  // program path, as for the requests above
    void run();
};

// Reads the database's header page through the service (what `gstat -h` shows): the file opens as
// a database, and is open for use. A database left shut down or in a maintenance state (as a
// restore that stopped early leaves it) is an Error naming that state.
class HeaderRequest : public ServiceRequest {
public:
    std::string database;
    void run();
};

// Takes a database offline the standard way before its file is put aside, or brings one back:
// a full shutdown that waits `waitSeconds` for the attachments to end and fails (the server's
// "lock conflict … shutdown unsuccessful") when any stays, rather than cutting anyone off; and
// online again, for everyone.
class PropertiesRequest : public ServiceRequest {
public:
    enum class Change { Shutdown, Online };
    std::string database;  // program path
    Change change = Change::Online;
    std::uint32_t waitSeconds = 5;
    void run();
};

// Rows of one of the program's own fixed queries on a database (who is attached to it, what a
// restore left of its indexes) through the client library's SQL calls: an attach as the requests
// make theirs (the embedded engine, or the server over TCP), a read-only transaction, the statement
// and its rows, the detach. Each call within the silence limit as a service request's are: a
// server that stops answering fails it the same way. Every column comes back as text (the
// statement casts what it selects to VARCHAR), none for NULL. Never for a statement made from
// outside input. Throws Error with the library's text.
class DatabaseQuery : public ServiceRequest {
public:
    std::string database;  // program path
    using Row = std::vector<std::optional<std::string>>;
    std::vector<Row> run(const std::string& sql);
};

// The password of the service account: a setting of the installation, read from ISC_PASSWORD.
std::string servicePasswordFromEnvironment();

} // namespace fbservice

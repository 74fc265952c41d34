#pragma once
// Firebird service access: the driver link and the backup and restore requests, over the classic
// Services API of the client library loaded when a request runs (one binary serves 2.5-era and
// 3.0+ client libraries). No Firebird header is needed here.
#include <functional>
#include <memory>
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

    // Unloads a loaded library, so the next request loads what the settings name then.
    void release() noexcept;

    // The loaded client library, loading it first when needed. Throws Error.
    const ClientApi& api();

    // The files that api() would try, in order (native paths or bare names for the system search).
    std::vector<std::string> candidates() const;

private:
    std::unique_ptr<platform::Library> lib_;
    std::unique_ptr<ClientApi> api_;
};

// How the service manager is reached: through the client library on this machine, or over TCP/IP.
enum class Protocol { Local, TcpIp };

enum class BackupOption : unsigned { IgnoreLimbo = 0x02 };
enum class RestoreOption : unsigned { Replace = 0x1000, Create = 0x2000 };

// What both requests share.
class ServiceRequest {
public:
    ClientLibrary* clientLibrary = nullptr;
    std::string host;
    Protocol protocol = Protocol::Local;
    std::string user;
    std::string password;
    std::function<void()> onStarting;  // before anything else of the request
    std::function<void()> onFinished;  // only after a request that succeeded

protected:
    ~ServiceRequest() = default;

    // What a request makes of the service's output: it sees each line as it comes, then, once the
    // service has ended and before onFinished, decides whether the work was done (throws Error
    // if not). Either may be empty.
    struct OutputCheck {
        std::function<void(const std::string& line)> line;
        std::function<void()> finished;
    };

    // Fires onStarting, loads the library, attaches to the service manager, starts the action in
    // spb, reads the service's output until it ends, detaches, runs the check, then fires
    // onFinished.
    void execute(const std::string& startSpb, const OutputCheck& check = {});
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

// The password of the service account: a setting of the installation, read from ISC_PASSWORD.
std::string servicePasswordFromEnvironment();

} // namespace fbservice

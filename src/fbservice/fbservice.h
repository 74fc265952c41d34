#pragma once
// Firebird service access: the driver link and the backup and restore requests, over the classic
// Services API of the client library loaded when a request runs (one binary serves 2.5-era and
// 3.0+ client libraries). No Firebird header is needed here.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform { class Library; }

namespace fbservice {

// A failure of the client library or the service: the message is the library's (the server's for
// service errors) own text; it never carries the password.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, long code = 0) : std::runtime_error(message), code_(code) {}
    long code() const noexcept { return code_; }

private:
    long code_;
};

class ClientApi;  // resolved entry points of a loaded client library

// Which client library a request loads: a non-empty VendorLib names exactly the file (a path
// without extension means that path with ".dll"); an empty one means the platform's default names.
class FDPhysFBDriverLink {
public:
    FDPhysFBDriverLink();
    ~FDPhysFBDriverLink();
    FDPhysFBDriverLink(const FDPhysFBDriverLink&) = delete;
    FDPhysFBDriverLink& operator=(const FDPhysFBDriverLink&) = delete;

    std::string VendorLib;  // program path (Windows form or native)
    bool Embedded = false;

    // Unloads a loaded library, so the next request loads what the settings name then.
    void Release() noexcept;

    // The loaded client library, loading it first when needed. Throws Error.
    // Before the first load the process stops reading its terminal: stdin is the null device and
    // the controlling terminal is given up. The embedded engine runs restores inside this process
    // and, when a backup file ends early, asks for the next volume on the terminal (it opens it
    // itself) and waits for an answer that a tray program never gives.
    const ClientApi& api();

    // The files that api() would try, in order (native paths or bare names for the system search).
    std::vector<std::string> candidates() const;

private:
    std::unique_ptr<platform::Library> lib_;
    std::unique_ptr<ClientApi> api_;
};

enum TIBProtocol { ipLocal = 0, ipTCPIP = 1 };

enum TIBBackupOption : unsigned { boIgnoreLimbo = 0x02 };
enum TIBRestoreOption : unsigned { roReplace = 0x1000, roCreate = 0x2000 };

// What both requests share. Notifications take the request as sender.
class FDIBService {
public:
    FDPhysFBDriverLink* DriverLink = nullptr;
    std::string Host;
    TIBProtocol Protocol = ipLocal;
    std::string UserName;
    std::string Password;
    std::function<void(void* sender)> BeforeExecute;
    std::function<void(void* sender)> AfterExecute;

protected:
    ~FDIBService() = default;

    // What a request makes of the service's output: it sees each line as it comes, then, once the
    // service has ended and before AfterExecute, decides whether the work was done (throws Error
    // if not). Either may be empty.
    struct OutputCheck {
        std::function<void(const std::string& line)> line;
        std::function<void()> finished;
    };

    // Fires BeforeExecute, loads the library, attaches to the service manager, starts the action
    // in spb, reads the service's output until it ends, detaches, runs the check, then fires
    // AfterExecute.
    void execute(const std::string& start_spb, const OutputCheck& check = {});
};

class FDIBBackup : public FDIBService {
public:
    // Program paths (Windows form or native), handed to the service as native paths: the service
    // manager, embedded or the server on 127.0.0.1, reads this machine's file system.
    std::string Database;
    std::vector<std::string> BackupFiles;  // exactly one file; none or several is an Error
    unsigned Options = boIgnoreLimbo;
    void Backup();
};

class FDIBRestore : public FDIBService {
public:
    std::string Database;
    std::vector<std::string> BackupFiles;
    unsigned Options = roCreate;
    // Succeeds only for a restore that ran to its end: a backup file that ends early (a copy that
    // stopped partway, say) is an Error, though the service itself reports none.
    void Restore();
};

// The password of the service account: a setting of the installation, read from ISC_PASSWORD.
std::string service_password_from_environment();

} // namespace fbservice

#include "fbservice/fbservice.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fbservice/client_library.h"
#include "platform/error.h"
#include "platform/library.h"
#include "platform/paths.h"

namespace fbservice {

namespace {

// The classic ISC types, as the client library defines them (same from 2.5 to 5.0).
using IscStatus = std::intptr_t;
using IscLong = std::int32_t;
// A handle is 32 bits wide on 64-bit platforms and a pointer on 32-bit ones.
using SvcHandle = std::conditional_t<sizeof(void*) == 8, unsigned int, void*>;
using ResvHandle = SvcHandle;
constexpr std::size_t kStatusLength = 20;

using ServiceAttachFn = IscStatus(VORUN_ISC_CALL*)(IscStatus*, unsigned short, const char*, SvcHandle*,
                                                    unsigned short, const char*);
using ServiceStartFn = IscStatus(VORUN_ISC_CALL*)(IscStatus*, SvcHandle*, ResvHandle*, unsigned short,
                                                   const char*);
using ServiceQueryFn = IscStatus(VORUN_ISC_CALL*)(IscStatus*, SvcHandle*, ResvHandle*, unsigned short,
                                                   const char*, unsigned short, const char*, unsigned short,
                                                   char*);
using ServiceDetachFn = IscStatus(VORUN_ISC_CALL*)(IscStatus*, SvcHandle*);
using InterpretFn = IscLong(VORUN_ISC_CALL*)(char*, unsigned int, const IscStatus**);

// Services parameter block and information items.
constexpr std::uint8_t isc_spb_version = 2;
constexpr std::uint8_t isc_spb_current_version = 2;
constexpr std::uint8_t isc_spb_user_name = 28;
constexpr std::uint8_t isc_spb_password = 29;
constexpr std::uint8_t isc_action_svc_backup = 1;
constexpr std::uint8_t isc_action_svc_restore = 2;
constexpr std::uint8_t isc_spb_bkp_file = 5;
constexpr std::uint8_t isc_spb_dbname = 106;
constexpr std::uint8_t isc_spb_verbose = 107;
constexpr std::uint8_t isc_spb_options = 108;
constexpr char isc_info_end = 1;
constexpr char isc_info_truncated = 2;
constexpr char isc_info_data_not_ready = 4;
constexpr char isc_info_svc_line = 62;
constexpr char isc_info_svc_timeout = 64;

// How long one query waits for the service's output before it returns to ask again.
constexpr std::uint32_t kQueryTimeoutSeconds = 60;
constexpr std::size_t kResultBufferSize = 16 * 1024;

bool has_extension(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.find('.') != std::string_view::npos;
}

} // namespace

// Every entry point is resolved when the library loads, so a wrong library fails at once and by name
// instead of halfway through a request.
class ClientApi {
public:
    ServiceAttachFn service_attach = nullptr;
    ServiceStartFn service_start = nullptr;
    ServiceQueryFn service_query = nullptr;
    ServiceDetachFn service_detach = nullptr;
    InterpretFn interpret = nullptr;

    // Throws Error with the library's own text for a failed call.
    void check(const IscStatus* status) const {
        if (status[1] == 0) return;
        std::string message;
        const IscStatus* vector = status;
        char line[1024];
        while (interpret(line, sizeof line, &vector) > 0) {
            if (!message.empty()) message += '\n';
            message += line;
        }
        if (message.empty()) message = "Firebird error " + std::to_string(status[1]);
        throw Error(message, static_cast<long>(status[1]));
    }
};

namespace {

template <class Fn>
void resolve(const platform::Library& lib, const std::string& file, const char* name, Fn& fn) {
    void* p = lib.symbol(name);
    if (!p) throw Error(file + " lacks the entry point " + name);
    fn = reinterpret_cast<Fn>(p);
}

// A parameter block whose every length is checked as it is written. The attach block carries the
// password, so every block is wiped before its memory is freed.
class Spb {
public:
    Spb() { bytes_.reserve(520); }  // room for the attach block, so no stray copy is left by growth
    ~Spb() { wipe(); }
    Spb(const Spb&) = delete;
    Spb& operator=(const Spb&) = delete;

    void byte(std::uint8_t b) { bytes_ += static_cast<char>(b); }

    void string1(std::uint8_t tag, std::string_view value, const char* what) {
        if (value.size() > 0xFF) throw Error(std::string("The ") + what + " is too long for the service (over 255 bytes).");
        byte(tag);
        byte(static_cast<std::uint8_t>(value.size()));
        bytes_.append(value);
    }

    void string2(std::uint8_t tag, std::string_view value, const char* what) {
        if (value.size() > 0xFFFF) throw Error(std::string("The ") + what + " is too long for the service (over 65535 bytes).");
        byte(tag);
        byte(static_cast<std::uint8_t>(value.size() & 0xFF));
        byte(static_cast<std::uint8_t>(value.size() >> 8));
        bytes_.append(value);
    }

    void int4(std::uint8_t tag, std::uint32_t value) {
        byte(tag);
        for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
    }

    const std::string& bytes() const { return bytes_; }

private:
    void wipe() noexcept {
        volatile char* p = bytes_.data();
        for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
    }

    std::string bytes_;
};

unsigned short block_length(const std::string& block, const char* what) {
    if (block.size() > 0xFFFF) throw Error(std::string("The ") + what + " is too long for the service.");
    return static_cast<unsigned short>(block.size());
}

// An attached service; detaches when it goes out of scope, whatever happened.
class ServiceAttachment {
public:
    explicit ServiceAttachment(const ClientApi& api) : api_(api) {}
    ~ServiceAttachment() {
        if (attached()) {
            IscStatus status[kStatusLength] = {};
            api_.service_detach(status, &handle_);  // a failure here has nobody left to tell
        }
    }
    ServiceAttachment(const ServiceAttachment&) = delete;
    ServiceAttachment& operator=(const ServiceAttachment&) = delete;

    void attach(const std::string& name, const std::string& spb) {
        IscStatus status[kStatusLength] = {};
        api_.service_attach(status, block_length(name, "service name"), name.data(), &handle_,
                            block_length(spb, "attach block"), spb.data());
        if (status[1] != 0) handle_ = SvcHandle{};
        api_.check(status);
    }

    void start(const std::string& spb) {
        IscStatus status[kStatusLength] = {};
        api_.service_start(status, &handle_, nullptr, block_length(spb, "request"), spb.data());
        api_.check(status);
    }

    // Reads the service's output until the service has ended, handing each line to on_line (if
    // any). Its errors come back as the status of a query (the attach block is version 2 for that
    // reason).
    void wait_until_finished(const std::function<void(const std::string&)>& on_line) {
        const char send[] = {isc_info_svc_timeout,
                             4,
                             0,
                             static_cast<char>(kQueryTimeoutSeconds & 0xFF),
                             static_cast<char>((kQueryTimeoutSeconds >> 8) & 0xFF),
                             static_cast<char>((kQueryTimeoutSeconds >> 16) & 0xFF),
                             static_cast<char>((kQueryTimeoutSeconds >> 24) & 0xFF),
                             isc_info_end};
        const char items[] = {isc_info_svc_line};
        std::string buffer(kResultBufferSize, '\0');
        for (;;) {
            IscStatus status[kStatusLength] = {};
            api_.service_query(status, &handle_, nullptr, sizeof send, send, sizeof items, items,
                               static_cast<unsigned short>(buffer.size()), buffer.data());
            api_.check(status);
            if (reply_says_finished(buffer, on_line)) return;
        }
    }

    void detach() {
        IscStatus status[kStatusLength] = {};
        api_.service_detach(status, &handle_);
        handle_ = SvcHandle{};
        api_.check(status);
    }

private:
    bool attached() const { return handle_ != SvcHandle{}; }

    // True when the reply shows the end of the output: an empty line that no "not ready yet" or
    // timeout item follows. A reply that cannot be read is an error, never taken for success.
    static bool reply_says_finished(const std::string& reply,
                                    const std::function<void(const std::string&)>& on_line) {
        const auto unreadable = [] { return Error("The Firebird service sent a reply that could not be read."); };
        const auto at = [&](std::size_t i) { return i < reply.size() ? reply[i] : isc_info_end; };
        bool recognised = false;
        std::size_t p = 0;
        while (p < reply.size() && reply[p] != isc_info_end) {
            const char tag = reply[p++];
            if (tag == isc_info_truncated || tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
                recognised = true;
                continue;
            }
            if (tag != isc_info_svc_line || reply.size() - p < 2) throw unreadable();
            const std::size_t length = static_cast<unsigned char>(reply[p]) |
                                       static_cast<std::size_t>(static_cast<unsigned char>(reply[p + 1])) << 8;
            p += 2;
            if (length > reply.size() - p) throw unreadable();
            if (length > 0 && on_line) on_line(reply.substr(p, length));
            p += length;
            recognised = true;
            if (length == 0 && at(p) != isc_info_data_not_ready && at(p) != isc_info_svc_timeout) return true;
        }
        if (!recognised) throw unreadable();
        return false;
    }

    const ClientApi& api_;
    SvcHandle handle_{};
};

// Files handed to the service: the server runs on this machine and reads the same file system.
std::string service_path(const std::string& path) { return platform::native_path(path); }

// How far a restore got, told by gbak's verbose lines. When the backup file ends early, gbak asks
// on the engine's console for the next volume; with no answer it stops without setting an error,
// so the service reports a plain end of output, and the half-built database is left in
// single-user maintenance mode. Only gbak's closing line, written once every record, index and
// grant is in place, tells a whole restore from that. The line has read the same from InterBase
// to Firebird 5; should a version word it otherwise, every restore fails here, loudly, rather
// than a cut one passing.
class RestoreProgress {
public:
    void line(const std::string& text) {
        if (text.find(kClosingLine) != std::string::npos) complete_ = true;
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return;
        last_ = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    void require_complete(const std::string& backup_file) const {
        if (complete_) return;
        std::string message = "The backup file ended before the restore was complete: " + backup_file;
        if (!last_.empty()) message += "\nThe restore's last step: " + last_;
        throw Error(message);
    }

private:
    static constexpr std::string_view kClosingLine = "finishing, closing, and going home";
    bool complete_ = false;
    std::string last_;
};

const std::string& the_one_backup_file(const std::vector<std::string>& files, const char* request) {
    if (files.size() != 1)
        throw Error(std::string("The ") + request + " request needs exactly one backup file; it names " +
                    std::to_string(files.size()) + ".");
    return files.front();
}

} // namespace

FDPhysFBDriverLink::FDPhysFBDriverLink() = default;
FDPhysFBDriverLink::~FDPhysFBDriverLink() = default;

void FDPhysFBDriverLink::Release() noexcept {
    api_.reset();
    lib_.reset();
}

std::vector<std::string> FDPhysFBDriverLink::candidates() const {
    if (VendorLib.empty()) return detail::default_client_libraries(Embedded);
    // The installation names its client library in Windows form ("c:\vorun\fbclient"); a name
    // without extension means the ".dll" beside it, on every platform, so that name keeps working.
    std::string file = VendorLib;
    if (!has_extension(file)) file += ".dll";
    return {platform::native_path(file)};
}

const ClientApi& FDPhysFBDriverLink::api() {
    if (api_) return *api_;
    static std::once_flag terminal_left;
    std::call_once(terminal_left, detail::keep_off_terminal);
    std::string failures;
    for (const std::string& file : candidates()) {
        std::unique_ptr<platform::Library> lib;
        try {
            lib = platform::load_library(file);
        } catch (const platform::Error& e) {
            std::string reason = e.what();
            if (reason.find(file) == std::string::npos) reason = file + ": " + reason;
            if (!failures.empty()) failures += '\n';
            failures += reason;
            continue;
        }
        auto api = std::make_unique<ClientApi>();
        resolve(*lib, file, "isc_service_attach", api->service_attach);
        resolve(*lib, file, "isc_service_start", api->service_start);
        resolve(*lib, file, "isc_service_query", api->service_query);
        resolve(*lib, file, "isc_service_detach", api->service_detach);
        resolve(*lib, file, "fb_interpret", api->interpret);
        lib_ = std::move(lib);
        api_ = std::move(api);
        return *api_;
    }
    throw Error("The Firebird client library could not be loaded: " + failures);
}

void FDIBService::execute(const std::string& start_spb, const OutputCheck& check) {
    if (BeforeExecute) BeforeExecute(this);
    if (!DriverLink) throw Error("The Firebird request has no driver link.");
    const ClientApi& api = DriverLink->api();

    const std::string service = Protocol == ipTCPIP ? Host + ":service_mgr" : std::string("service_mgr");
    Spb attach_spb;
    attach_spb.byte(isc_spb_version);
    attach_spb.byte(isc_spb_current_version);
    attach_spb.string1(isc_spb_user_name, UserName, "user name");
    attach_spb.string1(isc_spb_password, Password, "password");
    {
        ServiceAttachment svc(api);
        svc.attach(service, attach_spb.bytes());
        svc.start(start_spb);
        svc.wait_until_finished(check.line);
        svc.detach();
    }
    if (check.finished) check.finished();
    if (AfterExecute) AfterExecute(this);
}

void FDIBBackup::Backup() {
    const std::string& file = the_one_backup_file(BackupFiles, "backup");
    Spb spb;
    spb.byte(isc_action_svc_backup);
    spb.string2(isc_spb_dbname, service_path(Database), "database path");
    spb.string2(isc_spb_bkp_file, service_path(file), "backup file path");
    spb.int4(isc_spb_options, Options);
    execute(spb.bytes());
}

void FDIBRestore::Restore() {
    const std::string& file = the_one_backup_file(BackupFiles, "restore");
    const std::string backup_file = service_path(file);
    Spb spb;
    spb.byte(isc_action_svc_restore);
    spb.string2(isc_spb_bkp_file, backup_file, "backup file path");
    spb.string2(isc_spb_dbname, service_path(Database), "database path");
    spb.int4(isc_spb_options, Options);
    spb.byte(isc_spb_verbose);  // read only to see how far the restore got; shown nowhere
    RestoreProgress progress;
    execute(spb.bytes(), {[&](const std::string& line) { progress.line(line); },
                          [&] { progress.require_complete(backup_file); }});
}

std::string service_password_from_environment() {
    const char* p = std::getenv("ISC_PASSWORD");
    return p ? p : "";
}

} // namespace fbservice

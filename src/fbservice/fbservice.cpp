#include "fbservice/fbservice.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fbservice/client_library.h"
#include "fbservice/messages.h"
#include "platform/error.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/text.h"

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
constexpr std::uint8_t isc_action_svc_repair = 3;
constexpr std::uint8_t isc_action_svc_db_stats = 11;
constexpr std::uint32_t isc_spb_rpr_validate_db = 0x01;
constexpr std::uint32_t isc_spb_rpr_full = 0x80;
constexpr std::uint32_t isc_spb_sts_hdr_pages = 0x04;
constexpr std::uint8_t isc_spb_bkp_file = 5;
constexpr std::uint8_t isc_spb_dbname = 106;
constexpr std::uint8_t isc_spb_verbose = 107;
constexpr std::uint8_t isc_spb_options = 108;
constexpr char isc_info_end = 1;
constexpr char isc_info_truncated = 2;
constexpr char isc_info_data_not_ready = 4;
constexpr char isc_info_svc_line = 62;
constexpr char isc_info_svc_timeout = 64;

// How long one query waits for the service's output at most before it returns, so that silence is
// measured, and progress looked at, while the service works.
constexpr std::uint32_t kQueryTimeoutSeconds = 10;
constexpr std::size_t kResultBufferSize = 16 * 1024;

bool hasExtension(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.find('.') != std::string_view::npos;
}

} // namespace

// Every entry point is resolved when the library loads, so a wrong library fails at once and by name
// instead of halfway through a request.
class ClientApi {
public:
    ServiceAttachFn serviceAttach = nullptr;
    ServiceStartFn serviceStart = nullptr;
    ServiceQueryFn serviceQuery = nullptr;
    ServiceDetachFn serviceDetach = nullptr;
    InterpretFn interpret = nullptr;

    // Throws Error with the library's own text for a failed call.
    void check(const IscStatus* status) const {
        if (status[1] == 0) return;
        std::string message;
        const IscStatus* vector = status;
        char line[1024];
        while (interpret(line, sizeof line, &vector) > 0) {
            if (!message.empty()) message += '\n';
            message += detail::fromClientText(line);
        }
        if (message.empty()) message = messages::kFirebirdError + std::to_string(status[1]);
        throw Error(message, static_cast<long>(status[1]));
    }
};

namespace {

template <class Fn>
void resolve(const platform::Library& lib, const std::string& file, const char* name, Fn& fn) {
    void* p = lib.symbol(name);
    if (!p) throw Error(messages::kMissingEntryPoint + file + ": " + name);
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

    void string1(std::uint8_t tag, std::string_view value, const std::string& what) {
        if (value.size() > 0xFF) throw Error(messages::kTooLongForService + what + " (255바이트 초과)");
        byte(tag);
        byte(static_cast<std::uint8_t>(value.size()));
        bytes_.append(value);
    }

    void string2(std::uint8_t tag, std::string_view value, const std::string& what) {
        if (value.size() > 0xFFFF) throw Error(messages::kTooLongForService + what + " (65535바이트 초과)");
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

unsigned short blockLength(const std::string& block, const std::string& what) {
    if (block.size() > 0xFFFF) throw Error(messages::kTooLongForService + what + " (65535바이트 초과)");
    return static_cast<unsigned short>(block.size());
}

// "5분", or "90초" for a limit of no whole minutes.
std::string durationText(std::chrono::seconds limit) {
    if (limit.count() % 60 == 0) return std::to_string(limit.count() / 60) + messages::kMinutes;
    return std::to_string(limit.count()) + messages::kSeconds;
}

// An attached service; detaches when it goes out of scope, whatever happened.
class ServiceAttachment {
public:
    explicit ServiceAttachment(const ClientApi& api) : api_(api) {}
    ~ServiceAttachment() {
        if (attached()) {
            IscStatus status[kStatusLength] = {};
            api_.serviceDetach(status, &handle_);  // a failure here has nobody left to tell
        }
    }
    ServiceAttachment(const ServiceAttachment&) = delete;
    ServiceAttachment& operator=(const ServiceAttachment&) = delete;

    void attach(const std::string& name, const std::string& spb) {
        IscStatus status[kStatusLength] = {};
        api_.serviceAttach(status, blockLength(name, messages::kServiceName), name.data(), &handle_,
                            blockLength(spb, messages::kAttachBlock), spb.data());
        if (status[1] != 0) handle_ = SvcHandle{};
        api_.check(status);
    }

    void start(const std::string& spb) {
        IscStatus status[kStatusLength] = {};
        api_.serviceStart(status, &handle_, nullptr, blockLength(spb, messages::kStartBlock), spb.data());
        api_.check(status);
    }

    // Reads the service's output until the service has ended, handing each line to onLine (if
    // any). Its errors come back as the status of a query (the attach block is version 2 for that
    // reason). Each query returns after a few seconds without output; once neither a line nor a
    // change of progress has come for silenceLimit, the service is given up: the Error leaves
    // through the destructor, which detaches.
    void waitUntilFinished(const std::function<void(const std::string&)>& onLine,
                           const std::function<std::uint64_t()>& progress, std::chrono::seconds silenceLimit,
                           const std::string& service, std::chrono::milliseconds& longest) {
        using Clock = std::chrono::steady_clock;
        const std::uint32_t wait = static_cast<std::uint32_t>(
            std::clamp<std::chrono::seconds::rep>(silenceLimit.count(), 1, kQueryTimeoutSeconds));
        const char send[] = {isc_info_svc_timeout,
                             4,
                             0,
                             static_cast<char>(wait & 0xFF),
                             static_cast<char>((wait >> 8) & 0xFF),
                             static_cast<char>((wait >> 16) & 0xFF),
                             static_cast<char>((wait >> 24) & 0xFF),
                             isc_info_end};
        const char items[] = {isc_info_svc_line};
        std::string buffer(kResultBufferSize, '\0');
        Clock::time_point lastSign = Clock::now();
        std::uint64_t lastProgress = progress ? progress() : 0;
        for (;;) {
            bool spoke = false;
            const auto seeLine = [&](const std::string& line) {
                spoke = true;
                if (onLine) onLine(line);
            };
            IscStatus status[kStatusLength] = {};
            api_.serviceQuery(status, &handle_, nullptr, sizeof send, send, sizeof items, items,
                               static_cast<unsigned short>(buffer.size()), buffer.data());
            api_.check(status);
            if (replySaysFinished(buffer, seeLine)) {
                longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSign));
                return;
            }
            if (progress) {
                const std::uint64_t figure = progress();
                if (figure != lastProgress) spoke = true;
                lastProgress = figure;
            }
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSign));
            if (spoke)
                lastSign = now;
            else if (now - lastSign >= silenceLimit)
                throw Error(service + messages::kServiceSilentAfter + durationText(silenceLimit) +
                            messages::kServiceSilentEnd);
        }
    }

    void detach() {
        IscStatus status[kStatusLength] = {};
        api_.serviceDetach(status, &handle_);
        handle_ = SvcHandle{};
        api_.check(status);
    }

private:
    bool attached() const { return handle_ != SvcHandle{}; }

    // True when the reply shows the end of the output: an empty line that no "not ready yet" or
    // timeout item follows. A reply that cannot be read is an error, never taken for success.
    static bool replySaysFinished(const std::string& reply,
                                    const std::function<void(const std::string&)>& onLine) {
        const auto unreadable = [] { return Error(messages::kUnreadableReply); };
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
            if (length > 0 && onLine) onLine(reply.substr(p, length));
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

// The size of a file the service writes (0 while it is not there): its growth is the service's
// progress when it writes no line.
std::uint64_t sizeOf(const std::string& nativePath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(nativePath), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Files handed to the service: the server runs on this machine and reads the same file system.
std::string servicePath(const std::string& path, const std::string& what) {
    return detail::clientFileName(platform::nativePath(path), what);
}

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

    void requireComplete(const std::string& backupFilePath) const {
        if (complete_) return;
        std::string message = messages::kBackupFileCut + backupFilePath;
        if (!last_.empty()) message += "\n" + messages::kRestoreLastStep + last_;
        throw Error(message);
    }

private:
    static constexpr std::string_view kClosingLine = "finishing, closing, and going home";
    bool complete_ = false;
    std::string last_;
};

} // namespace

ClientLibrary::ClientLibrary() = default;
ClientLibrary::~ClientLibrary() = default;

void ClientLibrary::release() noexcept {
    api_.reset();
    lib_.reset();
}

std::vector<std::string> ClientLibrary::candidates() const {
    if (path.empty()) return detail::defaultClientLibraries(embedded);
    // The installation names its client library in Windows form ("c:\vorun\fbclient"); a name
    // without extension means the ".dll" beside it, on every platform, so that name keeps working.
    std::string file = path;
    if (!hasExtension(file)) file += ".dll";
    return {platform::nativePath(file)};
}

const ClientApi& ClientLibrary::api() {
    if (api_) return *api_;
    std::string failures;
    for (const std::string& file : candidates()) {
        std::unique_ptr<platform::Library> lib;
        try {
            lib = platform::loadLibrary(file);
        } catch (const platform::Error& e) {
            std::string reason = e.what();
            if (reason.find(file) == std::string::npos) reason = file + ": " + reason;
            if (!failures.empty()) failures += '\n';
            failures += reason;
            continue;
        }
        auto api = std::make_unique<ClientApi>();
        resolve(*lib, file, "isc_service_attach", api->serviceAttach);
        resolve(*lib, file, "isc_service_start", api->serviceStart);
        resolve(*lib, file, "isc_service_query", api->serviceQuery);
        resolve(*lib, file, "isc_service_detach", api->serviceDetach);
        resolve(*lib, file, "fb_interpret", api->interpret);
        lib_ = std::move(lib);
        api_ = std::move(api);
        return *api_;
    }
    throw Error(messages::kLibraryNotLoaded + failures);
}

void ServiceRequest::execute(const std::string& startSpb, const std::string& serviceKind, const OutputCheck& check) {
    if (onStarting) onStarting();
    if (!clientLibrary) throw Error(messages::kNoClientLibrary);
    const ClientApi& api = clientLibrary->api();

    const std::string service = protocol == Protocol::TcpIp ? host + ":service_mgr" : std::string("service_mgr");
    Spb attachSpb;
    attachSpb.byte(isc_spb_version);
    attachSpb.byte(isc_spb_current_version);
    attachSpb.string1(isc_spb_user_name, user, messages::kUserName);
    attachSpb.string1(isc_spb_password, password, messages::kPassword);
    {
        ServiceAttachment svc(api);
        svc.attach(service, attachSpb.bytes());
        svc.start(startSpb);
        longestSilence = {};
        svc.waitUntilFinished(check.line, check.progress, std::max(silenceLimit, std::chrono::seconds(1)), serviceKind,
                              longestSilence);
        svc.detach();
    }
    if (check.finished) check.finished();
    if (onFinished) onFinished();
}

void BackupRequest::run() {
    Spb spb;
    spb.byte(isc_action_svc_backup);
    spb.string2(isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    spb.string2(isc_spb_bkp_file, servicePath(backupFile, messages::kBackupFilePath), messages::kBackupFilePath);
    spb.int4(isc_spb_options, static_cast<std::uint32_t>(options));
    const std::string file = platform::nativePath(backupFile);
    execute(spb.bytes(), messages::kBackupService, {{}, {}, [&] { return sizeOf(file); }});
}

void RestoreRequest::run() {
    const std::string backupFilePath = platform::nativePath(backupFile);
    Spb spb;
    spb.byte(isc_action_svc_restore);
    spb.string2(isc_spb_bkp_file, servicePath(backupFile, messages::kBackupFilePath), messages::kBackupFilePath);
    spb.string2(isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    spb.int4(isc_spb_options, static_cast<std::uint32_t>(options));
    spb.byte(isc_spb_verbose);  // read only to see how far the restore got; shown nowhere
    RestoreProgress progress;
    const std::string databasePath = platform::nativePath(database);
    execute(spb.bytes(), messages::kRestoreService,
            {[&](const std::string& line) { progress.line(line); }, [&] { progress.requireComplete(backupFilePath); },
             [&] { return sizeOf(databasePath); }});
}

void ValidationRequest::run() {
    Spb spb;
    spb.byte(isc_action_svc_repair);
    spb.string2(isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    spb.int4(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
    // Firebird 3 and later report what they found as the status of the query, which execute()
    // throws; older engines wrote it as lines, with the word "error" in them, and ended well.
    std::string report;
    bool errors = false;
    execute(spb.bytes(), messages::kValidationService,
            {[&](const std::string& line) {
                 std::string lower = line;
                 std::transform(lower.begin(), lower.end(), lower.begin(),
                                [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                 errors = errors || lower.find("error") != std::string::npos;
                 if (!report.empty()) report += '\n';
                 report += line;
             },
             [&] {
                 if (errors) throw Error(messages::kValidationErrors + report);
             },
             {}});
}

void HeaderRequest::run() {
    Spb spb;
    spb.byte(isc_action_svc_db_stats);
    spb.string2(isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    spb.int4(isc_spb_options, isc_spb_sts_hdr_pages);
    // gstat's header report holds "Attributes" and a tab before the states the header's flags
    // set: "force write", "full shutdown", "single-user maintenance", "multi-user maintenance",
    // "read only", ... (worded so from Firebird 2.5 to 5).
    bool sawHeader = false;
    std::string attributes;
    execute(spb.bytes(), messages::kHeaderService,
            {[&](const std::string& text) {
                 for (const std::string_view raw : platform::lines(text)) {
                     const std::string_view line = platform::trimBlanksAndControls(raw);
                     if (line.starts_with("Page size")) sawHeader = true;
                     if (line.starts_with("Attributes"))
                         attributes = std::string(platform::trimBlanksAndControls(line.substr(10)));
                 }
             },
             [&] {
                 if (!sawHeader) throw Error(messages::kNoHeader);
                 if (attributes.find("shutdown") != std::string::npos || attributes.find("maintenance") != std::string::npos)
                     throw Error(messages::kDatabaseNotOnline + attributes);
             },
             {}});
}

std::string servicePasswordFromEnvironment() {
    const char* p = std::getenv("ISC_PASSWORD");
    return p ? p : "";
}

} // namespace fbservice

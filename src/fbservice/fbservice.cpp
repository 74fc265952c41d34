#include "fbservice/fbservice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "fbservice/client_api.h"
#include "fbservice/client_library.h"
#include "fbservice/messages.h"
#include "fbservice/request_block.h"
#include "fbservice/service_attachment.h"
#include "fbservice/service_output.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/paths.h"

namespace fbservice {

namespace {

// Looks only after the last separator, so "c:\db.v2\fbclient" has no extension.
bool hasExtension(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.find('.') != std::string_view::npos;
}

// Fn is deduced from the field passed and the cast checks nothing, so name and field must belong
// together.
template <class Fn>
void resolve(const platform::Library& lib, const std::string& file, const char* name, Fn& fn) {
    void* p = lib.symbol(name);
    if (!p) throw Error(messages::kMissingEntryPoint + file + ": " + name);
    fn = reinterpret_cast<Fn>(p);
}

template <class Fn>
bool resolveOptional(const platform::Library& lib, const char* name, Fn& fn, const char*& missing) {
    fn = reinterpret_cast<Fn>(lib.symbol(name));
    if (fn) return true;
    missing = name;
    return false;
}

void resolveSql(const platform::Library& lib, SqlApi& sql) {
    const char* missing = nullptr;
    resolveOptional(lib, "isc_attach_database", sql.attachDatabase, missing) &&
        resolveOptional(lib, "isc_detach_database", sql.detachDatabase, missing) &&
        resolveOptional(lib, "isc_dsql_execute_immediate", sql.executeImmediate, missing) &&
        resolveOptional(lib, "isc_dsql_allocate_statement", sql.allocateStatement, missing) &&
        resolveOptional(lib, "isc_dsql_prepare", sql.prepare, missing) &&
        resolveOptional(lib, "isc_dsql_describe", sql.describe, missing) &&
        resolveOptional(lib, "isc_dsql_execute", sql.execute, missing) &&
        resolveOptional(lib, "isc_dsql_fetch", sql.fetch, missing) &&
        resolveOptional(lib, "isc_dsql_free_statement", sql.freeStatement, missing) &&
        resolveOptional(lib, "isc_commit_transaction", sql.commit, missing) &&
        resolveOptional(lib, "isc_rollback_transaction", sql.rollback, missing);
    sql.missing = missing;
}

// The size of a file the service writes (0 while it is not there): its growth is the service's
// progress when it writes no line. Read through the file, as the service has it now.
std::uint64_t sizeOf(const std::string& nativePath) { return platform::currentFileSize(nativePath).value_or(0); }

// Files handed to the service: the server runs on this machine and reads the same file system.
std::string servicePath(const std::string& path, const std::string& what) {
    return detail::clientFileName(platform::nativePath(path), what);
}

} // namespace

ClientLibrary::ClientLibrary() = default;
ClientLibrary::~ClientLibrary() = default;

// Drops this object's reference only; the next load() searches again.
void ClientLibrary::release() noexcept { loaded_.reset(); }

std::vector<std::string> ClientLibrary::candidates() const {
    if (path.empty()) return detail::defaultClientLibraries(embedded);
    // The installation names its client library in Windows form ("c:\vorun\fbclient"); a name
    // without extension means the ".dll" beside it, on every platform, so that name keeps working.
    std::string file = path;
    if (!hasExtension(file)) file += ".dll";
    // A named library is the only candidate: when it does not load, the default names are not
    // tried.
    return {platform::nativePath(file)};
}

// The reference points into loaded_, so it dangles after release() unless someone still holds what
// load() returned.
const ClientApi& ClientLibrary::api() { return load()->api; }

std::shared_ptr<const ClientLibrary::Loaded> ClientLibrary::load() {
    if (loaded_) return loaded_;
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
        auto loaded = std::make_shared<Loaded>();
        resolve(*lib, file, "isc_service_attach", loaded->api.serviceAttach);
        resolve(*lib, file, "isc_service_start", loaded->api.serviceStart);
        resolve(*lib, file, "isc_service_query", loaded->api.serviceQuery);
        resolve(*lib, file, "isc_service_detach", loaded->api.serviceDetach);
        resolve(*lib, file, "fb_interpret", loaded->api.interpret);
        resolveSql(*lib, loaded->api.sql);
        loaded->library = std::move(lib);
        loaded_ = std::move(loaded);
        return loaded_;
    }
    throw Error(messages::kLibraryNotLoaded + failures);
}

void ServiceRequest::execute(const std::string& startSpb, const std::string& serviceKind, const OutputCheck& check) {
    if (onStarting) onStarting();
    if (!clientLibrary) throw Error(messages::kNoClientLibrary);
    std::shared_ptr<const ClientLibrary::Loaded> library = clientLibrary->load();

    const std::string service = protocol == Protocol::TcpIp ? host + ":service_mgr" : std::string("service_mgr");
    spb::Block attachSpb;
    spb::attachBlock(attachSpb, user, password);
    {
        ServiceAttachment svc(std::move(library), std::max(silenceLimit, std::chrono::seconds(1)), &clientLibrary->ending(),
                              serviceKind);
        svc.attach(service, attachSpb.bytes());
        svc.start(startSpb);
        longestSilence = {};
        svc.waitUntilFinished(
            [&](const std::string& line) {
                if (check.line) check.line(line);
                if (onLine) onLine(line);
            },
            check.progress, longestSilence);
        svc.detach();
    }
    if (check.finished) check.finished();
    if (onFinished) onFinished();
}

void BackupRequest::run() {
    spb::Block spb;
    spb.byte(spb::isc_action_svc_backup);
    spb.string2(spb::isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    spb.string2(spb::isc_spb_bkp_file, servicePath(backupFile, messages::kBackupFilePath), messages::kBackupFilePath);
    spb.int4(spb::isc_spb_options, static_cast<std::uint32_t>(options));
    const std::string file = platform::nativePath(backupFile);
    // No verbose output is asked for, so the growth of the backup file is the sign of life. It is
    // read by its native path, not by the code-page form sent to the service.
    execute(spb.bytes(), messages::kBackupService, {{}, {}, [&] { return sizeOf(file); }});
}

void RestoreRequest::run() {
    const std::string backupFilePath = platform::nativePath(backupFile);
    spb::Block spb;
    spb.byte(spb::isc_action_svc_restore);
    spb.string2(spb::isc_spb_bkp_file, servicePath(backupFile, messages::kBackupFilePath), messages::kBackupFilePath);
    spb.string2(spb::isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    spb.int4(spb::isc_spb_options, static_cast<std::uint32_t>(options));
    spb.byte(spb::isc_spb_verbose);  // read only to see how far the restore got; shown nowhere
    detail::RestoreProgress progress;
    const std::string databasePath = platform::nativePath(database);
    // Progress shows in two ways here, in output lines and in the growing database file;
    // completeness is then judged from the lines together with the backup file.
    execute(spb.bytes(), messages::kRestoreService,
            {[&](const std::string& line) { progress.line(line); }, [&] { progress.requireComplete(backupFilePath); },
             [&] { return sizeOf(databasePath); }});
}

void ValidationRequest::run() {
    spb::Block spb;
    spb.byte(spb::isc_action_svc_repair);
    spb.string2(spb::isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    // Validation is an option of the repair action. Without the mend option damage is reported,
    // not mended; full extends the check to record fragments.
    spb.int4(spb::isc_spb_options, spb::isc_spb_rpr_validate_db | spb::isc_spb_rpr_full);
    detail::ValidationReport report;
    // Errors found arrive as output lines, so the report decides the outcome. No file grows, hence
    // no size callback.
    execute(spb.bytes(), messages::kValidationService,
            {[&](const std::string& line) { report.line(line); }, [&] { report.requireClean(); }, {}});
}

void HeaderRequest::run() {
    spb::Block spb;
    spb.byte(spb::isc_action_svc_db_stats);
    spb.string2(spb::isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    // Asks for the header page alone, so the cost does not grow with the database.
    spb.int4(spb::isc_spb_options, spb::isc_spb_sts_hdr_pages);
    detail::HeaderReport header;
    execute(spb.bytes(), messages::kHeaderService,
            {[&](const std::string& line) { header.line(line); }, [&] { header.requireOnline(); }, {}});
}

void PropertiesRequest::run() {
    spb::Block spb;
    spb.byte(spb::isc_action_svc_properties);
    spb.string2(spb::isc_spb_dbname, servicePath(database, messages::kDatabasePath), messages::kDatabasePath);
    if (change == Change::Shutdown) {
        spb.byte(spb::isc_spb_prp_shutdown_mode);
        spb.byte(spb::isc_spb_prp_sm_full);
        spb.int4(spb::isc_spb_prp_attachments_shutdown, waitSeconds);
    } else {
        spb.byte(spb::isc_spb_prp_online_mode);
        spb.byte(spb::isc_spb_prp_sm_normal);
    }
    execute(spb.bytes(), messages::kPropertiesService);
}

std::string servicePasswordFromEnvironment() {
    const char* p = std::getenv("ISC_PASSWORD");
    // An unset variable gives an empty password; building a std::string from null would be
    // undefined.
    return p ? p : "";
}

} // namespace fbservice

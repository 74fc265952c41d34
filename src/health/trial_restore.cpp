#include "health/trial_restore.h"

#include <exception>
#include <filesystem>
#include <random>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/free_space.h"
#include "core/installation.h"
#include "core/texts.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "zip/extract.h"

namespace health {

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path fromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// A folder of a fresh name under root, its owner's alone: the unpacked backup and the scratch
// database hold every customer record. Never one that was there already (a link included).
fs::path makeScratchFolder(const fs::path& root) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static constexpr char kHex[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name(names::kTrialFolderPrefix);
        for (std::uint64_t bits = random(), i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
        const fs::path folder = root / name;
        std::error_code ec;
        if (fs::create_directory(folder, ec)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
            if (ec) {
                fs::remove(folder, ec);
                break;
            }
            return folder;
        }
        if (ec && ec != std::errc::file_exists) break;
    }
    throw platform::Error(std::string(texts::kScratchFolderFailed) + utf8(root));
}

// "vorun_backup-trial-" and the twelve hexadecimal digits makeScratchFolder gives.
bool isScratchName(const std::string& name) {
    const std::string_view prefix = names::kTrialFolderPrefix;
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

// The scratch folders of earlier trials that never ended (the program was ended or crashed
// midway) stay with their customer records for good otherwise. One copy of the program runs per
// user, so none of them belongs to a trial under way. Only real folders of ours are removed: named
// as ours, owned by this user, never through a link (a link named like one stays, and so does what
// it leads to). Never throws; what cannot be removed stays.
void removeEarlierScratchFolders(const fs::path& root) noexcept {
    try {
        std::vector<fs::path> earlier;
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            const fs::file_status status = it->symlink_status(typeError);
            if (!typeError && fs::is_directory(status) && isScratchName(utf8(it->path().filename())) &&
                platform::ownedByCurrentUser(utf8(it->path())))
                earlier.push_back(it->path());
        }
        for (const fs::path& folder : earlier) {
            // Looked at again just before: what stands under the name now must still be a folder.
            std::error_code again;
            if (fs::is_directory(fs::symlink_status(folder, again)) && !again) fs::remove_all(folder, again);
        }
    } catch (...) {
        // The trial goes on; what stays is tried again at the next trial.
    }
}

// Removes the scratch folder with everything in it, however the trial ended.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& root) : path_(makeScratchFolder(root)) {}
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string operator/(std::string_view name) const { return utf8(path_ / fromUtf8(std::string(name))); }

private:
    fs::path path_;
};

} // namespace

// Each line trimmed of blanks and of the "-" Firebird starts its continuation lines with.
std::string oneLine(const std::string& message) {
    std::string joined;
    for (const std::string_view piece : platform::lines(message)) {
        std::string line(piece);
        for (char& c : line)
            if (c == '\t') c = ' ';
        const auto first = line.find_first_not_of(" -");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(' ') - first + 1);
        std::string squeezed;
        for (const char c : line)
            if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
        if (!joined.empty()) joined += " / ";
        joined += squeezed;
    }
    return joined;
}

void checkRestoredDatabase(const fbservice::ServiceRequest& how, const std::string& database) {
    // A restore that ran to its end can still make a database that is not sound. Firebird's own
    // validation reads every page and record; it attaches as gfix does, which a maintenance state
    // lets through, so the header read then sees that the database is open for use as the shop's
    // program would find it. Both go through the service manager; the indexes are asked of the
    // database itself.
    const auto runLed = [&](auto request, std::string_view lead) {
        static_cast<fbservice::ServiceRequest&>(request) = how;
        request.onStarting = {};
        request.onFinished = {};
        request.database = database;
        try {
            request.run();
        } catch (const platform::Error& e) {
            throw platform::Error(std::string(lead) + oneLine(e.what()), e.code());
        }
    };
    runLed(fbservice::ValidationRequest(), texts::kTrialValidationFailed);
    runLed(fbservice::HeaderRequest(), texts::kTrialDatabaseUnreadable);

    fbservice::DatabaseQuery inactive;
    static_cast<fbservice::ServiceRequest&>(inactive) = how;
    inactive.onStarting = {};
    inactive.onFinished = {};
    inactive.database = database;
    std::string count;
    try {
        const auto rows = inactive.run("SELECT CAST(COUNT(*) AS VARCHAR(18)) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1");
        count = rows.empty() || rows[0].empty() || !rows[0][0] ? std::string("?") : *rows[0][0];
    } catch (const platform::Error& e) {
        throw platform::Error(std::string(texts::kTrialDatabaseUnreadable) + oneLine(e.what()), e.code());
    }
    if (count != "0") throw platform::Error(std::string(texts::kInactiveIndexesBefore) + count + std::string(texts::kInactiveIndexesAfter));
}


TrialRestore::TrialRestore(fbservice::ClientLibrary& clientLibrary, Shell& shell, Jobs& jobs, std::string servicePassword,
                           std::string tempRoot)
    : clientLibrary_(clientLibrary), shell_(shell), jobs_(jobs), servicePassword_(std::move(servicePassword)),
      tempRoot_(std::move(tempRoot)) {}

TrialResult TrialRestore::run(const std::string& archive, const platform::LocalTime& time) noexcept {
    TrialResult result;
    result.time = time;
    try {
        result.archive = archive;
        restore(archive);
        result.passed = true;
    } catch (const std::exception& e) {
        result.reason = e.what();
    } catch (...) {
        result.reason = std::string(texts::kUnknownFailure);
    }
    return result;
}

template <class Request>
void TrialRestore::prepare(Request& request) {
    request.clientLibrary = &clientLibrary_;
    request.user = names::kServiceUser;
    request.password = servicePassword_;
    request.protocol = fbservice::Protocol::Local;
    request.silenceLimit = silenceLimit;
}

void TrialRestore::restore(const std::string& archive) {
    const fs::path root = tempRoot_.empty() ? fs::temp_directory_path() : fromUtf8(tempRoot_);
    removeEarlierScratchFolders(root);
    // The temporary folder is usually on the system's drive, where the shop's database grows too.
    if (const auto backupFileSize = zip::declaredEntrySize(archive))
        free_space::requireRoom(utf8(root), free_space::neededForTrial(*backupFileSize), free_space::Work::TrialRestore);
    const ScratchFolder scratch(root);
    const std::string backupFile = scratch / names::kTrialBackupFile;
    // The archive is read as the writer's read-back reads it: what passed that passes here.
    zip::extractSingleEntry(archive, backupFile);

    fbservice::RestoreRequest request;
    clientLibrary_.release();
    prepare(request);
    request.options = fbservice::RestoreOption::Create;
    request.database = scratch / names::kTrialDatabase;
    request.backupFile = backupFile;
    // Succeeds only for a restore that ran to its end.
    const HourglassScope hourglass(jobs_, shell_);
    try {
        request.run();
    } catch (const platform::Error& e) {
        // The scratch copy is gone once the trial ends: a reason names the archive it came from.
        std::string reason = e.what();
        const std::string scratchName = platform::nativePath(backupFile);
        for (std::size_t at; (at = reason.find(scratchName)) != std::string::npos;)
            reason.replace(at, scratchName.size(), archive);
        throw platform::Error(reason, e.code());
    }
    if (afterRestore) afterRestore(platform::nativePath(request.database));
    check(request.database);
}

void TrialRestore::check(const std::string& database) {
    fbservice::HeaderRequest how;  // only its connection's settings
    prepare(how);
    checkRestoredDatabase(how, database);
}

} // namespace health

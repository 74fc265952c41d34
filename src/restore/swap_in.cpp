#include "restore/swap_in.h"

#include <thread>
#include <utility>

#include "core/texts.h"
#include "platform/error.h"
#include "platform/file_use.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace swap_in {

namespace {

template <class Request>
Request prepared(const Plan& plan, const std::string& database) {
    Request r;
    r.clientLibrary = plan.clientLibrary;
    r.protocol = plan.server ? fbservice::Protocol::TcpIp : fbservice::Protocol::Local;
    r.host = plan.server ? plan.host : std::string();
    r.user = plan.user;
    r.password = plan.password;
    r.silenceLimit = plan.silenceLimit;
    r.database = database;
    return r;
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A program's name as the user knows it, from its full path ("C:\Program Files\POS\POS.exe").
std::string programName(const std::string& path) { return fileName(path); }

void bringOnline(const Plan& plan, const std::string& database) noexcept {
    try {
        auto online = prepared<fbservice::PropertiesRequest>(plan, database);
        online.change = fbservice::PropertiesRequest::Change::Online;
        online.run();
    } catch (...) {
        // A kept file left shut down is still whole; the live one is looked at by the caller.
    }
}

// The server's own attachments let go of the file a moment after the shutdown.
bool fileLetGo(const std::string& database) {
    for (int i = 0; i < 50; ++i) {
        if (!platform::fileUse(database).inUse) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

std::vector<std::string> users(const Plan& plan) {
    if (!plan.server) {
        const platform::FileUse use = platform::fileUse(plan.liveDatabase);
        if (!use.inUse) return {};
        return use.programs.empty() ? std::vector<std::string>{std::string()} : use.programs;
    }
    auto query = prepared<fbservice::DatabaseQuery>(plan, plan.liveDatabase);
    const auto rows = query.run(
        "SELECT CAST(COALESCE(MON$REMOTE_PROCESS, '') AS VARCHAR(255)) FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
    std::vector<std::string> names;
    for (const auto& row : rows) {
        std::string name = row.empty() || !row[0] ? std::string() : programName(*row[0]);
        bool seen = false;
        for (const auto& known : names) seen = seen || known == name;
        if (!seen) names.push_back(std::move(name));
    }
    return names;
}

std::string inUseText(const std::vector<std::string>& programs) {
    std::string named;
    for (const std::string& p : programs) {
        if (p.empty()) continue;
        if (!named.empty()) named += ", ";
        named += "'" + p + "'";
    }
    if (named.empty()) return std::string(texts::kDatabaseInUseByOther);
    return named + std::string(texts::kDatabaseInUseBy);
}

std::string keptName(const std::string& liveDatabase, const platform::LocalTime& now) {
    const std::size_t slash = liveDatabase.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : liveDatabase.substr(0, slash + 1);
    std::string base = fileName(liveDatabase);
    if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    const std::string first = folder + base + "_before_" + platform::formatYymmddhhmm(now);
    for (int n = 1; n < 1000; ++n) {
        const std::string name = first + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".fdb";
        if (!platform::entryExists(name)) return name;
    }
    throw platform::Error(std::string(texts::kRestoreNoFreeName) + first + ".fdb");
}

std::string swapIn(const Plan& plan, const platform::LocalTime& now) {
    const std::string kept = keptName(plan.liveDatabase, now);
    if (!plan.server) {
        // Held for the whole swap: an engine that comes to open the database meanwhile is kept out.
        const auto hold = platform::holdAlone(plan.liveDatabase);
        if (!hold) throw platform::Error(inUseText(users(plan)));
        platform::swapInKeepingOld(plan.liveDatabase, plan.restoredDatabase, kept);
    } else {
        if (const auto who = users(plan); !who.empty()) throw platform::Error(inUseText(who));
        auto shutdown = prepared<fbservice::PropertiesRequest>(plan, plan.liveDatabase);
        shutdown.change = fbservice::PropertiesRequest::Change::Shutdown;
        try {
            shutdown.run();
        } catch (const platform::Error&) {
            // Someone came meanwhile and stayed: nobody is cut off.
            bringOnline(plan, plan.liveDatabase);
            throw platform::Error(inUseText({std::string()}));
        }
        try {
            if (!fileLetGo(plan.liveDatabase)) throw platform::Error(inUseText({std::string()}));
            platform::swapInKeepingOld(plan.liveDatabase, plan.restoredDatabase, kept);
        } catch (...) {
            bringOnline(plan, plan.liveDatabase);
            throw;
        }
        // The old one, under its kept name, can be opened again should it be needed.
        bringOnline(plan, kept);
    }
    // Once, as the shop's program will: the database under the live name is open for use.
    try {
        auto header = prepared<fbservice::HeaderRequest>(plan, plan.liveDatabase);
        header.run();
    } catch (const platform::Error& e) {
        throw platform::Error(
            std::string(texts::kSwappedButNotOpen) + e.what() + std::string(texts::kSwappedKeptAt) + kept + ")", e.code());
    }
    return kept;
}

} // namespace swap_in

/*
 * Lays out the two database installations the tests run against and reduces a live or restored
 * database to one string of row count and sum, so that a backup is checked by comparing two
 * strings. A gbak or client library failure throws, ending the test there rather than at a later
 * mismatch.
 */
#include "fixture.h"

#include "support/libraries.h"

#include <filesystem>
#include <stdexcept>

#include "platform/profile.h"

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::shellQuote;

namespace coretest {

std::string Harness::iniValue(const std::string& key) const {
    return platform::ProfileFile(ini()).read("ON", key, "<none>");
}

namespace {

void makeOpenFolder(const std::string& path) {
    fs::create_directories(path);
    // Set apart from the creation because the process's umask cuts the mode of a new folder but
    // not this one.
    fs::permissions(path, fs::perms::all);
}

std::string mustRun(const std::string& command) {
    std::string out;
    if (run(command, &out) != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

} // namespace

void makeStoreInstallation(const Harness& app, int rows) {
    const std::string vorun = app.drive('c') + "/vorun";
    makeOpenFolder(vorun);
    testsupport::createDatabase(vorun + "/vorundb.fdb", rows);
    if (testsupport::linkClientLibraryAs(vorun + "/fbclient.dll").empty()) throw std::runtime_error("no client library");
}

void makeDeliveryInstallation(const Harness& app, int rows) {
    const std::string vorun = app.drive('c') + "/vorun";
    makeOpenFolder(vorun);
    testsupport::createDatabase(vorun + "/deliver_center.fdb", rows, /*remote=*/true);
}

std::string dataOf(const std::string& fdb, bool remote) {
    // An empty table gives "0|0"; without COALESCE its NULL sum would make the whole string NULL.
    return testsupport::query(fdb, "SELECT COUNT(*) || '|' || COALESCE(SUM(AMOUNT), 0) FROM ORDERS;", remote);
}

std::string restoredData(const std::string& fbk, const std::string& folder) {
    const std::string fdb = folder + "/restored.fdb";
    mustRun("gbak -c " + shellQuote(fbk) + " " + shellQuote(fdb));
    return dataOf(fdb);
}

} // namespace coretest

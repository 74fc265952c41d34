/*
 * Builds the installations that the window's tests run against and reads back what a run left
 * behind: settings, archives and backups. Shell tools do the archive and restore work through
 * mustRun, which turns a non-zero exit into an exception, so a broken archive or backup ends the
 * test there.
 */
#include "fixture.h"

#include <filesystem>
#include <stdexcept>

#include "platform/profile.h"

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::shellQuote;

namespace mainftest {

std::string App::iniValue(const std::string& key) const {
    return platform::ProfileFile(ini()).read("ON", key, "<none>");
}

namespace {

// The mode is set separately because the umask cuts down what create_directories grants; parent
// folders keep theirs.
void makeOpenFolder(const std::string& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::all);
}

std::string mustRun(const std::string& command) {
    std::string out;
    if (run(command, &out) != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

} // namespace

void makeStoreInstallation(const App& app, int rows) {
    const std::string vorun = app.drive('c') + "/vorun";
    makeOpenFolder(vorun);
    testsupport::createDatabase(vorun + "/vorundb.fdb", rows);
    // Throws if the link exists, so one call per App.
    fs::create_symlink("/usr/lib/x86_64-linux-gnu/libfbclient.so.2", vorun + "/fbclient.dll");
}

void makeDeliveryInstallation(const App& app, int rows) {
    const std::string vorun = app.drive('c') + "/vorun";
    makeOpenFolder(vorun);
    testsupport::createDatabase(vorun + "/deliver_center.fdb", rows, /*remote=*/true);
}

std::vector<std::string> zipEntries(const std::string& archive) {
    // testzip reads each member against its checksum; a bad one fails the assert.
    const std::string out = mustRun(
        "python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "assert bad is None, bad\n"
        "for n in z.namelist(): print(n)' " +
        shellQuote(archive));
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) names.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string unzipEntry(const std::string& archive, const std::string& entry, const std::string& folder) {
    mustRun("python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract(sys.argv[2], sys.argv[3])' " +
            shellQuote(archive) + " " + shellQuote(entry) + " " + shellQuote(folder));
    return folder + "/" + entry;
}

std::string dataOf(const std::string& fdb, bool remote) {
    // SUM over no rows is NULL and would blank the whole string; with COALESCE an empty table
    // gives "0|0".
    return testsupport::query(fdb, "SELECT COUNT(*) || '|' || COALESCE(SUM(AMOUNT), 0) FROM ORDERS;", remote);
}

std::string restoredData(const std::string& fbk, const std::string& folder) {
    const std::string fdb = folder + "/restored.fdb";
    // -c refuses an existing database, so each call needs a folder without restored.fdb.
    mustRun("gbak -c " + shellQuote(fbk) + " " + shellQuote(fdb));
    return dataOf(fdb);
}

} // namespace mainftest

// The fixtures both platforms share; what differs is in support_posix.cpp and support_win.cpp.
#include "support/support.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Names are UTF-8 in the program; a narrow std::filesystem path would be the ANSI code page on Windows.
fs::path utf8Path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

} // namespace

TempDir::~TempDir() { removeTree(path_); }

// A scripted reading overwrites time, so the clock stays at the script's last entry once it is
// used up: a script of A, B gives A, B, B.
platform::LocalTime FixedClock::now() {
    std::lock_guard lock(mutex_);
    ++readings;
    if (!script.empty()) {
        time = script.front();
        script.pop_front();
    }
    return time;
}

void RecordingShell::showMessage(const std::string& text, const std::string& title) {
    boxes.push_back({text, title, ""});
    // The hook is cleared before it runs, so a box opened from inside it does not run it again.
    if (auto f = std::exchange(whileBoxOpen, nullptr)) f();
}

void RecordingShell::processMessages() {
    ++processed;
    if (auto f = std::exchange(whileProcessing, nullptr)) f();
}

void RecordingShell::post(std::function<void()> task) {
    // A task given to poster skips the queue, so runPosted() neither runs nor counts it.
    if (poster) {
        poster(std::move(task));
        return;
    }
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
}

// Runs until the queue is empty, so tasks posted by a running task are run and counted in the same
// call.
int RecordingShell::runPosted() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            // The lock covers only the removal. A task may call post() itself, which would
            // deadlock if this mutex were still held.
            std::lock_guard lock(postedMutex_);
            if (posted_.empty()) return ran;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        ++ran;
    }
}

void InlineJobs::start(std::function<void()> work, std::function<void()> done) {
    if (!mayStart()) throw std::logic_error("a job is under way");
    ++jobsStarted;
    started();
    working_ = true;
    // Reset for every job, so the first event of each one lets the shell process messages once.
    eventSeen_ = false;
    try {
        work();
    } catch (...) {
        // Cleared before runDone on both paths, so workPending() is already false when the ending
        // runs. After a throw the ending is an empty function and the exception goes on to
        // start()'s caller.
        working_ = false;
        runDone({});  // the job is over, without its ending
        throw;
    }
    working_ = false;
    runDone(done);
}

void InlineJobs::toWindow(std::function<void()> event) {
    event();
    // The flag is set before messages are processed, so an event sent from within that step does
    // not start another one.
    if (!std::exchange(eventSeen_, true)) shell_.processMessages();
}

void InlineJobs::errand(std::function<void()> work, std::function<void()> done) {
    heldErrands.emplace_back(std::move(work), std::move(done));
    if (!holdErrands) runErrands();
}

void InlineJobs::runErrands() {
    while (!heldErrands.empty()) {
        auto [work, done] = std::move(heldErrands.front());
        heldErrands.erase(heldErrands.begin());
        try {
            if (work) work();
        } catch (...) {
            // as the worker: the errand's own failure
        }
        if (done) done();
    }
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(utf8Path(path), std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream f(utf8Path(path), std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. A failed lookup counts as missing.
    return fs::exists(fs::symlink_status(utf8Path(path), ec));
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(utf8Path(path), ec)) {
        const auto name = e.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string servicePassword() {
    const char* p = std::getenv("ISC_PASSWORD");
    return p ? p : "";
}

// Bash opens a TCP connection for this redirection and exits non-zero when it is refused; the
// connection closes as bash ends.
bool serverListening() { return run("bash -c 'exec 3<>/dev/tcp/127.0.0.1/3050'") == 0; }

namespace {

// The address prefix sends the tools through the server; a bare path is opened without it. The
// path is the host's, since the tools run there.
std::string dsn(const std::string& nativePath, bool remote) {
    const std::string path = hostPath(nativePath);
    return remote ? "127.0.0.1:" + path : path;
}

std::string isql(const std::string& script, bool remote) {
    TempDir dir;
    const std::string file = dir / "script.sql";
    writeFile(file, script);
    std::string cmd = "isql-fb -q -b -i " + shellQuote(file);
    if (remote) cmd = "ISC_USER=SYSDBA ISC_PASSWORD=" + shellQuote(servicePassword()) + " " + cmd;
    // The server lets go of a database some moments after it was shut down or last detached (seen
    // on a busy machine): until then the same file opened again is refused, "in use" (under Wine
    // every test of a slot names the same paths on drive c, so an earlier test's database, removed
    // a moment ago, stands in the way) or "opened with engine instance, incompatible" (the old file
    // under its kept name right after a swap). Those refusals come before any statement runs.
    for (int attempt = 1;; ++attempt) {
        std::string out;
        if (run(cmd, &out) == 0) return out;
        const bool notLetGo = out.find("object DATABASE is in use") != std::string::npos ||
                              out.find("Database already opened with engine instance, incompatible") != std::string::npos;
        if (!remote || !notLetGo || attempt == 50) throw std::runtime_error("isql-fb failed: " + out);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace

TcpRelay::TcpRelay() {
    const std::string script = std::string(VORUN_TEST_SOURCE_DIR) + "/tests/support/tcp_relay.py";
    std::string out;
    // On its own, its output to a file: the command returns at once.
    if (run("python3 " + shellQuote(script) + " " + shellQuote(dir_.path()) + " >" + shellQuote(dir_ / "relay.log") +
                " 2>&1 </dev/null &",
            &out) != 0)
        throw std::runtime_error("the relay did not start: " + out);
    // Up to a minute: a machine busy with the other legs starts Python slowly.
    for (int i = 0; i < 3000 && !exists(dir_ / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!exists(dir_ / "port")) throw std::runtime_error("the relay gave no port: " + readFile(dir_ / "relay.log"));
    port_ = std::stoi(readFile(dir_ / "port"));
}

TcpRelay::~TcpRelay() {
    // An exception leaving a destructor would end the test process, so a failed write is
    // swallowed.
    try {
        writeFile(dir_ / "stop", "");
        // It looks every 50 ms; its folder goes with the object.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    } catch (...) {
    }
}

std::string TcpRelay::host() const { return "127.0.0.1/" + std::to_string(port_); }
// The file's presence is the signal, its content is not used; resume() takes it away and accepts
// that there may be none.
void TcpRelay::stall() { writeFile(dir_ / "stall", ""); }
void TcpRelay::resume() {
    std::error_code ec;
    fs::remove(utf8Path(dir_ / "stall"), ec);
}

ReportServer::ReportServer(bool tls) : tls_(tls) {
    std::string out;
    if (tls) {
        // An authority and the server's certificate, for 127.0.0.1 alone, made for this server.
        const std::string d = shellQuote(dir_.path());
        writeFile(dir_ / "server.ext",
                  "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n");
        const std::string make =
            "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout authority.key -out authority.pem -days 2"
            " -subj '/CN=vorun test authority' -addext 'basicConstraints=critical,CA:TRUE'"
            " -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>&1"
            " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' 2>&1"
            " && openssl x509 -req -in server.csr -CA authority.pem -CAkey authority.key -CAcreateserial -out server.pem"
            " -days 2 -extfile server.ext 2>&1"
            " && openssl x509 -in authority.pem -outform der -out authority.der 2>&1";
        if (run(make, &out) != 0) throw std::runtime_error("the test certificates were not made: " + out);
    }
    const std::string script = std::string(VORUN_TEST_SOURCE_DIR) + "/tests/support/report_server.py";
    const std::string keys = tls ? " " + shellQuote(dir_ / "server.pem") + " " + shellQuote(dir_ / "server.key") : "";
    if (run("python3 " + shellQuote(script) + " " + shellQuote(dir_.path()) + keys + " >" + shellQuote(dir_ / "server.log") +
                " 2>&1 </dev/null &",
            &out) != 0)
        throw std::runtime_error("the report server did not start: " + out);
    // Up to a minute: a machine busy with the other legs starts Python slowly.
    for (int i = 0; i < 3000 && !exists(dir_ / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!exists(dir_ / "port")) throw std::runtime_error("the report server gave no port: " + readFile(dir_ / "server.log"));
    port_ = std::stoi(readFile(dir_ / "port"));
}

ReportServer::~ReportServer() {
    try {
        writeFile(dir_ / "stop", "");
        // It looks every 50 ms; its folder goes with the object.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    } catch (...) {
    }
}

std::string ReportServer::url(const std::string& path, const std::string& host) const {
    const std::string name = !host.empty() ? host : tls_ ? "localhost" : "127.0.0.1";
    return std::string(tls_ ? "https://" : "http://") + name + ":" + std::to_string(port_) + path;
}

void ReportServer::setMode(const std::string& mode) {
    writeFile(dir_ / "mode.new", mode);
    std::error_code ec;
    fs::rename(utf8Path(dir_ / "mode.new"), utf8Path(dir_ / "mode"), ec);
    if (ec) throw std::runtime_error("the report server's mode was not set: " + ec.message());
}

std::vector<ReportServer::Request> ReportServer::requests() const {
    std::vector<Request> got;
    for (int n = 1;; ++n) {
        const std::string folder = dir_ / ("requests/" + std::to_string(n));
        if (!exists(folder + "/method")) break;
        got.push_back({readFile(folder + "/method"), readFile(folder + "/path"), readFile(folder + "/body")});
    }
    return got;
}

std::vector<ReportServer::Request> ReportServer::waitFor(std::size_t n, std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<Request> got = requests();
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = requests();
    }
    return got;
}

void holdAttachment(const std::string& nativePath, int seconds, bool remote) {
    // isql-fb stays attached while its input stays open. Its engine's descriptor of the database
    // is inherited by what isql-fb itself starts (a SHELL command would hold the file too), so the
    // wait is the input's writer, which never opens the database.
    const std::string script = "CONNECT '" + dsn(nativePath, remote) + "' USER 'SYSDBA';\n";
    std::string out;
    // A subshell, not a { } group: dash keeps a copy of a group's redirected descriptor (here the
    // output this call waits on) open while the group runs.
    if (run("(printf '%s' " + shellQuote(script) + "; sleep " + std::to_string(seconds) + ") 2>/dev/null" +
                " | ISC_USER=SYSDBA ISC_PASSWORD=" + shellQuote(servicePassword()) + " isql-fb -q >/dev/null 2>&1 &",
            &out) != 0)
        throw std::runtime_error("isql-fb did not start: " + out);
}

void createDatabase(const std::string& nativePath, int rows, bool remote) {
    std::ostringstream s;
    s << "SET SQL DIALECT 3;\n"
      << "CREATE DATABASE '" << dsn(nativePath, remote) << "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n"
      << "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(60), AMOUNT NUMERIC(12,2));\n"
      << "COMMIT;\n";
    // The block contains semicolons of its own, so the terminator is ^ while it is read. Row 3,
    // for example, holds ID 3, '손님 3' and 4.50. With rows at 0 the table stays empty.
    if (rows > 0) {
        s << "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
          << "  WHILE (I <= " << rows << ") DO BEGIN\n"
          << "    INSERT INTO ORDERS VALUES (:I, '손님 ' || :I, :I * 1.5); I = I + 1; END\n"
          << "END^\nSET TERM ;^\nCOMMIT;\n";
    }
    isql(s.str(), remote);
}

std::string query(const std::string& nativePath, const std::string& sql, bool remote) {
    std::string script = "CONNECT '" + dsn(nativePath, remote) + "' USER 'SYSDBA';\nSET HEADING OFF;\n" + sql + "\n";
    std::string out = isql(script, remote);
    // drop blank lines and surrounding blanks
    std::istringstream in(out);
    std::string line, result;
    while (std::getline(in, line)) {
        // The carriage return counts as blank, so line ends of either kind are trimmed. Both
        // positions are inclusive, hence the + 1 in the length: two blanks, 42 and a blank give b
        // = 2, e = 3 and two characters.
        auto b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos) continue;
        auto e = line.find_last_not_of(" \t\r");
        if (!result.empty()) result += "\n";
        result += line.substr(b, e - b + 1);
    }
    return result;
}

namespace {

// Reads size bytes, at most 4, lowest byte first, by starting from the highest: 00 20 gives 0x20,
// then 0x2000 = 8192. The cast keeps bytes from 0x80 up from being sign-extended, and at() throws
// past the end.
std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// The reverse of little(): bits of v above size bytes are dropped.
void putLittle(std::string& bytes, std::size_t at, int size, std::uint32_t v) {
    for (int i = 0; i < size; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(v >> (8 * i));
}

// Written back into the same file, so it keeps its owner (the server's, for a server's file).
void rewriteInPlace(const std::string& path, const std::string& bytes) {
    // Opening for both reading and writing neither truncates nor creates the file. The callers
    // change bytes without changing the length, so the write covers the file exactly.
    std::fstream f(utf8Path(path), std::ios::binary | std::ios::in | std::ios::out);
    if (!f) throw std::runtime_error("cannot rewrite " + path);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot rewrite " + path);
}

} // namespace

void damageDataPage(const std::string& nativePath) {
    std::string db = readFile(nativePath);
    // Header page: page size at 16. A page starts with its type (5: data); a data page holds its
    // relation at 20, its record count at 22, then (offset, length) pairs from 24.
    const std::size_t pageSize = little(db, 16, 2);
    std::vector<std::size_t> pages;
    // A page size of 0 would keep the loop condition true for good, so it ends the loop at once. A
    // partial page at the end is not looked at.
    for (std::size_t p = 0; pageSize && (p + 1) * pageSize <= db.size(); ++p)
        if (db[p * pageSize] == 5 && little(db, p * pageSize + 20, 2) >= 128) pages.push_back(p * pageSize);
    if (pages.empty()) throw std::runtime_error("no data page of a user table in " + nativePath);
    const std::size_t page = pages[pages.size() / 2];
    const std::size_t count = little(db, page + 22, 2);
    for (std::size_t slot = 0; slot < count; ++slot) {
        const std::size_t at = page + 24 + 4 * slot;
        // A slot of length 0 holds no record, so damaging it would change nothing that validation
        // reads.
        if (little(db, at + 2, 2) == 0) continue;
        // On a page of 8192 bytes the record now starts at 8188 and claims 200 bytes, ending at
        // 8388, 196 past the page.
        putLittle(db, at, 2, static_cast<std::uint32_t>(pageSize - 4));
        putLittle(db, at + 2, 2, 200);
        rewriteInPlace(nativePath, db);
        return;
    }
    throw std::runtime_error("no record on the data page in " + nativePath);
}

void markSingleUserMaintenance(const std::string& nativePath) {
    std::string db = readFile(nativePath);
    // The header's flags at 42; the shutdown bits 0x1080 together mean single-user maintenance.
    putLittle(db, 42, 2, little(db, 42, 2) | 0x1080);
    rewriteInPlace(nativePath, db);
}

} // namespace testsupport

#include "support/support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vorun-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

DriveRoot::DriveRoot(std::string letters) : variable_("VORUN_DRIVES", dir_.path()) {
    for (char l : letters) addDrive(l);
}

std::string DriveRoot::drive(char letter) const { return dir_.path() + "/" + std::string(1, letter); }

void DriveRoot::addDrive(char letter) const {
    fs::create_directories(drive(letter));
    ::chmod(drive(letter).c_str(), 0777);
}

platform::LocalTime FixedClock::now() {
    ++readings;
    if (!script.empty()) {
        time = script.front();
        script.pop_front();
    }
    return time;
}

void RecordingShell::showMessage(const std::string& text, const std::string& title) {
    boxes.push_back({text, title});
    if (auto f = std::exchange(whileBoxOpen, nullptr)) f();
}

void RecordingShell::processMessages() {
    ++processed;
    if (auto f = std::exchange(whileProcessing, nullptr)) f();
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int run(const std::string& command, std::string* out) {
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = ::pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string servicePassword() {
    const char* p = std::getenv("ISC_PASSWORD");
    return p ? p : "";
}

bool serverListening() { return run("bash -c 'exec 3<>/dev/tcp/127.0.0.1/3050'") == 0; }

namespace {

std::string dsn(const std::string& nativePath, bool remote) { return remote ? "127.0.0.1:" + nativePath : nativePath; }

std::string isql(const std::string& script, bool remote) {
    TempDir dir;
    const std::string file = dir / "script.sql";
    writeFile(file, script);
    std::string cmd = "isql-fb -q -b -i " + shellQuote(file);
    if (remote) cmd = "ISC_USER=SYSDBA ISC_PASSWORD=" + shellQuote(servicePassword()) + " " + cmd;
    std::string out;
    if (run(cmd, &out) != 0) throw std::runtime_error("isql-fb failed: " + out);
    return out;
}

} // namespace

void createDatabase(const std::string& nativePath, int rows, bool remote) {
    std::ostringstream s;
    s << "SET SQL DIALECT 3;\n"
      << "CREATE DATABASE '" << dsn(nativePath, remote) << "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n"
      << "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(60), AMOUNT NUMERIC(12,2));\n"
      << "COMMIT;\n";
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
        auto b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos) continue;
        auto e = line.find_last_not_of(" \t\r");
        if (!result.empty()) result += "\n";
        result += line.substr(b, e - b + 1);
    }
    return result;
}

} // namespace testsupport

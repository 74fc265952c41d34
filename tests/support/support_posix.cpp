// The fixtures over POSIX calls.
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "support/support.h"

namespace fs = std::filesystem;

// Present only in a build with the leak checker (address sanitizer or leak sanitizer).
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace testsupport {

namespace {

// Whether the embedded Firebird engine was loaded into this process (a request ran embedded).
bool embeddedEngineLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libEngine12.so") != std::string::npos) return true;
    return false;
}

// glibc counts the objects unloaded since the program started.
bool libraryUnloaded() {
    unsigned long long unloads = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* count) {
            *static_cast<unsigned long long*>(count) = info->dlpi_subs;
            return 1;
        },
        &unloads);
    return unloads > 0;
}

// A new folder for a Firebird engine's lock tables ("" when none could be made).
std::string newLockFolder() {
    std::string tmpl = (fs::temp_directory_path() / "vorun-fblock-XXXXXX").string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// The environment of this process with FIREBIRD_LOCK set to `folder` (left as it is for "").
std::vector<std::string> environmentWithLockFolder(const std::string& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (folder.empty() || std::strncmp(*e, "FIREBIRD_LOCK=", 14) != 0) env.emplace_back(*e);
    if (!folder.empty()) env.push_back("FIREBIRD_LOCK=" + folder);
    return env;
}

std::string& ownLockFolder() {
    static std::string folder;
    return folder;
}

std::string& ownTempFolder() {
    static std::string folder;
    return folder;
}

} // namespace

int endTestProgram(int result) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Ends the process with the leak checker's own exit code when it finds a leak. Not where the
    // embedded engine ran, nor after a library was unloaded (a client library released): the
    // checker's stop-the-world tracer crashes ("Tracer caught signal 11") on the engine's threads,
    // which stay alive until the process ends, and on the thread-local storage slots an unloaded
    // library leaves behind.
    if (__lsan_do_leak_check && !embeddedEngineLoaded() && !libraryUnloaded()) __lsan_do_leak_check();
    if (!ownLockFolder().empty()) removeTree(ownLockFolder());
    if (!ownTempFolder().empty()) removeTree(ownTempFolder());
    std::_Exit(result);
}

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

struct TestChild::Process {
    pid_t pid = -1;
    bool ended = false;
};

TestChild::TestChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env)
    : process_(std::make_unique<Process>()) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "test-child", onlyThis = "--gtest_filter=" + filter, disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), onlyThis.data(), disabled.data(), nullptr};
    std::fflush(nullptr);
    process_->pid = ::fork();
    if (process_->pid == 0) {
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    if (process_->pid < 0) throw std::runtime_error("fork failed");
}

TestChild::~TestChild() {
    if (process_->pid > 0 && !process_->ended) {
        ::kill(process_->pid, SIGKILL);
        ::waitpid(process_->pid, nullptr, 0);
    }
}

int TestChild::wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(process_->pid, &status, WNOHANG);
        if (done == process_->pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(process_->pid, SIGKILL);
            ::waitpid(process_->pid, nullptr, 0);
            process_->ended = true;
            return -1;
        }
        ::usleep(20 * 1000);
    }
    process_->ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vorun-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::chmod(path_.c_str(), 0777);
}

bool ownerOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void makeReadOnly(const std::string& path) {
    if (::chmod(path.c_str(), 0444) != 0) throw std::runtime_error("chmod failed: " + path);
}

bool backslashInNames() { return true; }

bool caseSensitiveNames() { return true; }

void makeReadableByAll(const std::string& path) {
    if (::chmod(path.c_str(), 0644) != 0) throw std::runtime_error("chmod failed: " + path);
}

void setLastWriteTime(const std::string& path, std::int64_t unixSeconds) {
    const timeval times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    if (::utimes(path.c_str(), times) != 0) throw std::runtime_error("utimes failed: " + path);
}

void setAllFileTimes(const std::string& path, std::int64_t unixSeconds) { setLastWriteTime(path, unixSeconds); }

void setLastWriteLocalTime(const std::string& path, const platform::LocalTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;  // whatever the zone's rule says for that date
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) throw std::runtime_error("mktime failed for " + path);
    setLastWriteTime(path, t);
}

std::string creationFailure(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    throw std::runtime_error("a file can be made at " + path);
}

bool fileSizeOpensTheFile() { return false; }

bool renameReplacesOpenFiles() { return true; }

std::size_t threadCount() { return listDir("/proc/self/task").size(); }

SharedFile::SharedFile(const std::string& path, Open open)
    : path_(path), handle_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (open == Open::Truncate ? O_TRUNC : 0), 0644)) {
    if (handle_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
}

SharedFile::~SharedFile() { close(); }

void SharedFile::writeAt(std::uint64_t offset, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n <= 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

std::string SharedFile::readAt(std::uint64_t offset, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(static_cast<int>(handle_), bytes.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) throw std::runtime_error("cannot read " + path_ + ": " + std::strerror(errno));
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

void SharedFile::resize(std::uint64_t size) {
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot resize " + path_ + ": " + std::strerror(errno));
}

void SharedFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

DriveRoot::DriveRoot(std::string letters) : variable_("VORUN_DRIVES", dir_.path()) {
    for (char l : letters) addDrive(l);
}

DriveRoot::~DriveRoot() = default;

std::string DriveRoot::drive(char letter) const { return dir_.path() + "/" + std::string(1, letter); }

void DriveRoot::addDrive(char letter) const {
    fs::create_directories(drive(letter));
    ::chmod(drive(letter).c_str(), 0777);
}

struct FileSizeLimit::Saved {
    rlimit limit{};
    struct sigaction action {};
};

FileSizeLimit::FileSizeLimit(unsigned long long bytes) : saved_(std::make_unique<Saved>()) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_->limit) != 0) throw std::runtime_error("getrlimit failed");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved_->action);
    rlimit small = saved_->limit;
    small.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_->limit);
    ::sigaction(SIGXFSZ, &saved_->action, nullptr);
}

bool makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed for " + path);
    return true;
}

bool makeSymlink(const std::string& target, const std::string& link) {
    fs::create_symlink(target, link);  // throws on failure
    return true;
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

std::string hostPath(const std::string& nativePath) { return nativePath; }

namespace {

// A host command still running after this long is taken for hung: the longest one a test starts
// here (a database of some thousand rows, a restore, an archive's check) takes seconds.
constexpr int kCommandLimitSeconds = 180;

} // namespace

// The embedded engine keeps its lock tables in files shared by every process that uses the same
// folder, and a process that ends inside one (killed at a test's time limit, or ended while a
// request it gave up still ran in the engine) can leave it locked for every later engine there:
// each test program, and each command it runs, has a folder of its own, removed when it ends.
// A folder named by the caller (FIREBIRD_LOCK) is kept.
// The system's temporary folder (TMPDIR) is one of the program's own too: the program counts on
// running once per user, and clears what an earlier copy of it left there (a trial's scratch
// folder), so test programs side by side would clear each other's. Open to every user, as the
// tests' folders are: the server reads and writes in them as its own user.
void beginTestProgram() {
    std::string temp = (fs::temp_directory_path() / "vorun-tests-XXXXXX").string();
    if (::mkdtemp(temp.data()) && ::chmod(temp.c_str(), 0777) == 0) {
        ownTempFolder() = temp;
        ::setenv("TMPDIR", temp.c_str(), 1);
    }
    if (std::getenv("FIREBIRD_LOCK")) return;
    ownLockFolder() = newLockFolder();
    if (!ownLockFolder().empty()) ::setenv("FIREBIRD_LOCK", ownLockFolder().c_str(), 1);
}

int run(const std::string& command, std::string* out) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
    const std::string lockFolder = newLockFolder();
    // Made before the fork: only async-signal-safe calls run between it and the exec.
    std::vector<std::string> env = environmentWithLockFolder(lockFolder);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string shell = "sh", option = "-c", text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        removeTree(lockFolder);
        return -1;
    }
    if (child == 0) {
        // A group of its own, so that a hung command goes with everything it started.
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        ::execve("/bin/sh", argv, envp.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(pipe[1]);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCommandLimitSeconds);
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            break;
        }
        pollfd p{pipe[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buf, static_cast<std::size_t>(n));
    }
    if (hung) {
        ::kill(-child, SIGKILL);
        output += "\n[test support] the command did not end within " + std::to_string(kCommandLimitSeconds) +
                  " s: killed with what it started, its Firebird lock folder removed";
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    removeTree(lockFolder);
    if (out) *out = output;
    if (hung) return 124;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport

namespace testsupport {

// Linux's library takes the authority with each request (HttpRequest::testTrust).
TrustTestAuthority::TrustTestAuthority(const ReportServer& server) : der_(server.authorityDer()) {}
TrustTestAuthority::~TrustTestAuthority() = default;

} // namespace testsupport

namespace testsupport {

HeldOpen::HeldOpen(const std::string& nativePath) : handle_(::open(nativePath.c_str(), O_RDWR | O_CLOEXEC)) {
    if (handle_ < 0 || ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot hold " + nativePath + ": " + std::strerror(errno));
}
HeldOpen::~HeldOpen() { ::close(static_cast<int>(handle_)); }

} // namespace testsupport

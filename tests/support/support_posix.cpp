// The fixtures over POSIX calls.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "support/support.h"

namespace fs = std::filesystem;

// Present only in a build with the leak checker (address sanitizer or leak sanitizer).
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace testsupport {

int endTestProgram(int result) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Ends the process with the leak checker's own exit code when it finds a leak.
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    std::_Exit(result);
}

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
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

void makeReadOnly(const std::string& path) {
    if (::chmod(path.c_str(), 0444) != 0) throw std::runtime_error("chmod failed: " + path);
}

bool backslashInNames() { return true; }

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

} // namespace testsupport

#pragma once
// Shared test fixtures: temporary folders, a drive root, a clock the test sets, the recording
// shell, and access to the real Firebird through its own tools.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/jobs.h"
#include "core/shell.h"
#include "platform/clock.h"
#include "support/scoped_env.h"

namespace testsupport {

// The test programs' first step, before any client library loads: on POSIX the embedded engine's
// lock tables and the system's temporary folder in folders of this process's own (see
// support_posix.cpp); nothing on Windows, where scripts/test-windows gives each Wine slot a prefix,
// and with it both, of its own.
void beginTestProgram();

// Ends a test program with the suites' result. The embedded Firebird engine's exit-time teardown
// races its own threads, so the process ends at once (as the program does); the leak check of a
// sanitized build runs here first, in every test process the engine did not run in.
int endTestProgram(int result);

// This test program started once more in a process of its own that runs only the test `filter`
// names (disabled ones included: a child's part is a DISABLED_ test), with `env` added to its
// environment. Killed at the end of the object when it still runs.
class TestChild {
public:
    TestChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env);
    ~TestChild();
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;
    // Its exit code once it ended, -1 when it did not end within the limit (it is killed then).
    int wait(std::chrono::seconds limit);

private:
    struct Process;
    std::unique_ptr<Process> process_;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Open to every user, so the Firebird server (its own user) can read and write inside it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // native, no trailing separator
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A drive root for the test: VORUN_DRIVES points at it while it lives; drives are made on demand.
// On Windows (under Wine, in the throw-away prefix that scripts/test-windows makes) the letters are
// real drives: c is the prefix's own, emptied of what the test added when it ends; any other
// letter is mapped to a fresh folder of path() while the root lives; the prefix's other drives
// (Wine's z: for the host's root) are left out of the drive list meanwhile, their files still
// reachable.
class DriveRoot {
public:
    explicit DriveRoot(std::string letters = "c");
    ~DriveRoot();
    DriveRoot(const DriveRoot&) = delete;
    DriveRoot& operator=(const DriveRoot&) = delete;
    const std::string& path() const { return dir_.path(); }
    std::string drive(char letter) const;  // native folder of that drive
    void addDrive(char letter) const;

private:
    TempDir dir_;
    ScopedEnv variable_;
    mutable std::string mapped_;                  // the letters mapped here (Windows)
    std::vector<std::string> systemDriveBefore_;  // what drive c held at the start (Windows)
    std::string hidden_;                          // the prefix's other drives, out of the list (Windows)
    std::vector<std::string> hiddenTargets_;
};

// A clock that returns what the test sets; scripted readings are handed out first, in order.
// A job's work reads it on the worker's thread: readings are taken one at a time (a test sets
// the fields while no job works).
class FixedClock : public platform::Clock {
public:
    explicit FixedClock(platform::LocalTime t = {2024, 1, 15, 14, 30, 0}) : time(t) {}
    platform::LocalTime now() override;
    platform::LocalTime time;
    std::deque<platform::LocalTime> script;
    int readings = 0;

private:
    std::mutex mutex_;
};

// Records what the program asks of the window system; scripted actions run "inside" a box or a
// message-processing step.
class RecordingShell : public Shell {
public:
    struct Box {
        std::string text, title, kind;
    };
    void showMessage(const std::string& text, const std::string& title) override;
    // Every notice asked for, in order (the window's shell shows one of each kind at a time).
    void showNotice(const std::string& text, const std::string& title, const std::string& kind) override {
        notices.push_back({text, title, kind});
        if (auto f = std::exchange(atNotice, nullptr)) f();
    }
    using Shell::showNotice;
    void processMessages() override;
    // Handed to `poster` when a test gives one (a window's loop), else queued for runPosted().
    void post(std::function<void()> task) override;
    // Runs what was posted, in order, on the calling thread; how many ran.
    int runPosted();
    std::function<void(std::function<void()>)> poster;
    void bringToFront() override { ++fronts; }
    void quit() override { ++quits; }
    // The folder picker: each request (title, start) recorded; the answer is the next of
    // `folderAnswers` (none left: cancelled).
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override {
        folderRequests.push_back({title, start});
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<std::pair<std::string, std::string>> folderRequests;
    // The one-line box: each request (title, prompt) recorded; the answer is the next of
    // `textAnswers` (none left: cancelled).
    std::optional<std::string> askText(const std::string& title, const std::string& prompt) override {
        textRequests.push_back({title, prompt});
        if (textAnswers.empty()) return std::nullopt;
        auto answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> textAnswers;
    std::vector<std::pair<std::string, std::string>> textRequests;
    // Each document asked to be opened; the answer is documentOpens.
    bool openDocument(const std::string& path) override {
        documents.push_back(path);
        return documentOpens;
    }
    std::vector<std::string> documents;
    bool documentOpens = true;

    std::vector<Box> boxes;
    std::vector<Box> notices;
    int processed = 0;
    int fronts = 0;
    int quits = 0;
    // Run once, at the next box / message-processing step, then cleared.
    std::function<void()> whileBoxOpen;
    std::function<void()> whileProcessing;
    // Run once, when the next notice is asked for, then cleared.
    std::function<void()> atNotice;

private:
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
};

// Jobs run on the calling thread, start to end, inside start(): the work, its events as it sends
// them, then its done. The window takes its waiting messages once (the shell's processMessages,
// where a test's scripted clicks run) as soon as the work's first event has been drawn, as the
// window's loop does while a real worker works on.
class InlineJobs : public Jobs {
public:
    explicit InlineJobs(Shell& shell) : shell_(shell) {}
    void start(std::function<void()> work, std::function<void()> done) override;
    void toWindow(std::function<void()> event) override;
    // Errands run at once, inside errand(), their done after them; with holdErrands, they wait
    // until runErrands() (an errand the window's thread must not wait for).
    void errand(std::function<void()> work, std::function<void()> done) override;
    void runErrands();
    int jobsStarted = 0;
    bool holdErrands = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> heldErrands;

protected:
    bool workPending() const override { return working_; }

private:
    Shell& shell_;
    bool working_ = false;
    bool eventSeen_ = false;
};

// While it lives, this process may write no file beyond `bytes` (a write past it fails with
// EFBIG instead of killing the process), so a failure midway can be made for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// Makes a named pipe (FIFO) at path; false where file systems hold none (Windows). Throws
// std::runtime_error when one cannot be made where they exist.
bool makeFifo(const std::string& path);

// Makes link a symbolic link to target; false where this system makes none for the program (Wine
// gives Windows programs no symbolic links). Throws std::runtime_error on any other failure.
bool makeSymlink(const std::string& target, const std::string& link);

// Whether the file exists and only its owner may read and write it: mode 0600 on POSIX; on
// Windows an access list granting the running user, and at most the system itself (Wine adds it
// when it reads the list back from the file's mode), nothing inherited, no one else.
bool ownerOnly(const std::string& path);

// Removes a folder with everything in it, read-only files included (Windows refuses to delete
// those); quietly leaves what cannot be removed.
void removeTree(const std::string& path);

// Marks a file read-only (mode 0444 on POSIX, the read-only attribute on Windows).
void makeReadOnly(const std::string& path);
// Whether a file name may hold a backslash (POSIX; on Windows it separates folders).
bool backslashInNames();
// Whether names that differ in case alone name different files (POSIX); on Windows "C:\S.INI"
// finds "c:\s.ini".
bool caseSensitiveNames();

// Lets every user read a file, its owner write it: mode 0644 on POSIX; on Windows an access list of
// its own granting the running user everything and everyone reading.
void makeReadableByAll(const std::string& path);

// Sets a file's last-write (and last-access) time to an instant, in seconds since 1970-01-01 UTC.
void setLastWriteTime(const std::string& path, std::int64_t unixSeconds);
// Sets every time a file keeps that its owner may set (on Windows its creation time too) to an
// instant, in seconds since 1970-01-01 UTC: a file left untouched since then.
void setAllFileTimes(const std::string& path, std::int64_t unixSeconds);
// Sets a file's last-write (and last-access) time to a wall-clock time of this system's local zone.
void setLastWriteLocalTime(const std::string& path, const platform::LocalTime& local);

// The system's own text for why a new file cannot be made at path, as the program's messages end
// with it. Throws std::runtime_error when one can be made there (it is removed again).
std::string creationFailure(const std::string& path);

// Whether a rename may put another file in the place of one that is open elsewhere (POSIX);
// Windows refuses while any handle is open on it, whatever the handle shares.
bool renameReplacesOpenFiles();
// Whether platform::currentFileSize opens the file to read its size (Windows: a handle), which
// makes it a reader of a named pipe.
bool fileSizeOpensTheFile();

// The number of threads this process runs at this moment.
std::size_t threadCount();

// A file held open for writing the way the Firebird service holds its backup file while it writes
// it: shared with readers, other writers and deletion (FILE_SHARE_READ | FILE_SHARE_WRITE |
// FILE_SHARE_DELETE on Windows), created when missing, read and written at offsets. Every failure
// throws std::runtime_error.
class SharedFile {
public:
    enum class Open {
        Keep,      // what an existing file holds stays
        Truncate,  // an existing file is cut to nothing
    };
    explicit SharedFile(const std::string& path, Open open = Open::Keep);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void writeAt(std::uint64_t offset, const std::string& bytes);
    // Up to n bytes from offset; fewer at the end of the file.
    std::string readAt(std::uint64_t offset, std::size_t n);
    // Sets the file's size; growing leaves a hole that reads as zeros, sparse where the file system
    // allows, so a file of gigabytes costs little disk.
    void resize(std::uint64_t size);
    void close();

private:
    std::string path_;
    std::intptr_t handle_;  // the descriptor, or the HANDLE on Windows; -1 once closed
};

// Files.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> listDir(const std::string& path);  // names, sorted

// Runs a command of this machine's shell; returns its exit status and fills out with stdout+stderr.
// Under Wine the command goes to the host's shell through scripts/test-windows' runner.
int run(const std::string& command, std::string* out = nullptr);
// Quotes one argument for that shell; under Wine a Windows path becomes the host's path of it.
std::string shellQuote(const std::string& s);
// The host's path of a native path (the same path outside Windows): what its tools are given.
std::string hostPath(const std::string& nativePath);

// A TCP relay on 127.0.0.1 to the Firebird server (tcp_relay.py, run on this machine's side), for a
// server that stops answering: while stalled it forwards nothing either way and leaves every
// connection open, as a frozen server or a pulled cable does. Ended with the object.
class TcpRelay {
public:
    TcpRelay();
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    // The host a request names to go through it: "127.0.0.1/<port>".
    std::string host() const;
    void stall();
    void resume();

private:
    TempDir dir_;
    int port_ = 0;
};

// A monitoring service's stand-in on 127.0.0.1 (report_server.py, run on this machine's side): it
// records every request and answers as set. With tls it speaks HTTPS with a certificate for the
// name localhost alone (not its address: Wine's checks match names only), signed by an authority
// made for it and trusted nowhere (see TrustTestAuthority). Ended with the object.
class ReportServer {
public:
    explicit ReportServer(bool tls = false);
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;
    // "http://127.0.0.1:<port>" (or "https://localhost:<port>") followed by path; host: another
    // name for this machine.
    std::string url(const std::string& path, const std::string& host = {}) const;
    // How it answers from now on: "ok", "status 404", "fail 2" (500 twice, then 200), "drop 2" (two
    // connections closed without a word), "hang" (never).
    void setMode(const std::string& mode);
    struct Request {
        std::string method, path, body;
    };
    // What it was sent so far, in order.
    std::vector<Request> requests() const;
    // Waits until at least n requests have come (or the limit passes), and returns what came.
    std::vector<Request> waitFor(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(30)) const;
    // The authority's certificate: PEM (the native path), and DER.
    std::string authorityPem() const { return dir_ / "authority.pem"; }
    std::string authorityDer() const { return dir_ / "authority.der"; }

private:
    TempDir dir_;
    bool tls_ = false;
    int port_ = 0;
};

// While it lives, the server's authority is trusted where the system's own trust is the only way
// (Windows: the running user's store of root authorities, in the test's throw-away prefix); on
// Linux nothing, and a request names the authority instead (HttpRequest::testTrust).
class TrustTestAuthority {
public:
    explicit TrustTestAuthority(const ReportServer& server);
    ~TrustTestAuthority();
    TrustTestAuthority(const TrustTestAuthority&) = delete;
    TrustTestAuthority& operator=(const TrustTestAuthority&) = delete;

private:
    std::string der_;
};

// The real Firebird, through its own tools (isql-fb).
std::string servicePassword();  // ISC_PASSWORD
bool serverListening();         // 127.0.0.1:3050
// An isql-fb attached to the database for `seconds`, then gone, through the server or (remote
// false) with its own embedded engine; started in the background (the caller waits until it
// shows).
void holdAttachment(const std::string& nativePath, int seconds, bool remote = true);

// The file held open by this process, as a database engine holds it, while the object lives (POSIX:
// an exclusive flock on a descriptor of its own; Windows: an open that shares no deletion).
class HeldOpen {
public:
    explicit HeldOpen(const std::string& nativePath);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    std::intptr_t handle_;
};
// Creates a database with a table ORDERS of n rows; via the server when remote is true.
void createDatabase(const std::string& nativePath, int rows, bool remote = false);
// Runs one query through isql-fb and returns its output (trimmed lines).
std::string query(const std::string& nativePath, const std::string& sql, bool remote = false);
// Damages a database of createDatabase's (ODS 12, closed) in place, as Firebird's validation sees
// it: the first record of a data page of ORDERS is made to point past the page's end, as a torn
// write would leave it.
void damageDataPage(const std::string& nativePath);
// Sets the header's state to single-user maintenance, as a restore that stopped early leaves it.
void markSingleUserMaintenance(const std::string& nativePath);

} // namespace testsupport

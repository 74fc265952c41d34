// The fixtures on Windows, as the suites run them: under Wine, in the throw-away prefix that
// scripts/test-windows makes, with this machine's tools (isql-fb, gbak, unzip, python3) reached
// through its host runner.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>
#include <winioctl.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/win_handles.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

using platform::win::narrow;
using platform::win::widen;

// Going through std::u8string makes the path decode the bytes as UTF-8; a path built from a plain
// std::string would be read in the process's narrow encoding and could garble names beyond ASCII.
fs::path utf8Path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// An unset variable and an empty one look the same to the callers, which test only for empty().
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Needs a letter, a colon and a separator: "C:\x" and "c:/x" pass, while "C:", "C:x" and "/tmp/x"
// do not. hostPath and shellQuote choose by this whether a path must be translated.
bool isWindowsPath(const std::string& s) {
    return s.size() >= 3 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')) && s[1] == ':' &&
           (s[2] == '\\' || s[2] == '/');
}

// The prefix's folder of drive links (a host path); set by scripts/test-windows, and so the mark
// of a prefix whose drives a test may change.
std::string dosdevices() {
    const std::string d = env("VORUN_TEST_DOSDEVICES");
    if (d.empty())
        throw std::runtime_error("test drives are made only in the throw-away Wine prefix of scripts/test-windows "
                                 "(VORUN_TEST_DOSDEVICES is not set)");
    return d;
}

// A missing host runner ends in the throw too, since run gives -1 for it and puts the reason in
// the output.
std::string mustRun(const std::string& command) {
    std::string out;
    if (run(command, &out) != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

// 'd' and 'D' both give "D:". There is no trailing backslash, because the DOS device calls take
// the bare name.
std::string deviceName(char letter) {
    return std::string(1, static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter)) + ":";
}

} // namespace

// True only if the DACL names nobody but the running user and the local system account, through
// explicit allow entries, with at least one for the user. Whatever cannot be read gives false as
// well.
bool ownerOnly(const std::string& path) {
    const std::wstring name = widen(path);
    // The first call is expected to fail: it has no buffer and only fills in the size needed.
    DWORD size = 0;
    ::GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<char> descriptor(size);
    if (!::GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // A missing or null DACL lets everyone in, so both give false. An empty one has no entry for
    // the loop, and userGranted stays false.
    if (!::GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted) || !present || !dacl) return false;

    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<char> user(n);
    const bool gotUser = n > 0 && ::GetTokenInformation(token, TokenUser, user.data(), n, &n);
    ::CloseHandle(token);
    if (!gotUser) return false;
    // The SID lies inside the user buffer, so the buffer must outlive this pointer.
    const PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    bool userGranted = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        // Only the header is common to all entry types, so the type is checked before the SID is
        // read. A deny entry gives false too.
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        // An inherited entry comes from the folder above, so the file was not given its own list.
        if (allowed->Header.AceFlags & INHERITED_ACE) return false;
        // SidStart is the first DWORD of a SID stored in the entry itself, so its address is the
        // SID's address.
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (::EqualSid(sid, me))
            userGranted = true;
        else if (!::IsWellKnownSid(sid, WinLocalSystemSid))
            return false;
    }
    return userGranted;
}

// Windows refuses to delete read-only files, so the attribute is cleared on everything below the
// root before remove_all. Errors are swallowed, which lets destructors call this. For a plain file
// or a missing path the iterator sets ec, the loop is skipped, and remove_all alone does the work.
void removeTree(const std::string& path) {
    std::error_code ec;
    const fs::path root = utf8Path(path);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::wstring name = it->path().wstring();
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a failed query
        // would look like a read-only file.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(name.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    ec.clear();
    fs::remove_all(root, ec);
}

// The flag is added to the attributes already there, so hidden, archive and the like survive.
void makeReadOnly(const std::string& path) {
    const std::wstring name = widen(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot make read-only: " + path);
}

bool backslashInNames() { return false; }

bool caseSensitiveNames() { return false; }

namespace {

// The running user's SID, in a buffer that holds it.
std::vector<char> currentUser() {
    // The TOKEN_USER at the start of the buffer points to a SID further on in the same buffer, so
    // the whole vector is returned. Returning it does not move its heap block, and the pointer
    // stays valid.
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("OpenProcessToken failed");
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<char> user(n);
    const bool got = n > 0 && ::GetTokenInformation(token, TokenUser, user.data(), n, &n);
    ::CloseHandle(token);
    if (!got) throw std::runtime_error("GetTokenInformation failed");
    return user;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well as a file, and
// FILE_WRITE_ATTRIBUTES is all that SetFileTime needs. The caller must close the handle.
HANDLE openForAttributes(const std::string& path) {
    const HANDLE h = ::CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path + ": error " + std::to_string(::GetLastError()));
    return h;
}

// Sets the last access and last write times alike; the null argument leaves the creation time as
// it was.
void setWriteTime(const std::string& path, const FILETIME& time) {
    const HANDLE h = openForAttributes(path);
    const bool set = ::SetFileTime(h, nullptr, &time, &time);
    // Read before CloseHandle, which could replace the thread's last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!set) throw std::runtime_error("SetFileTime failed for " + path + ": error " + std::to_string(error));
}

// Gives the system's own text for an error code, or an empty string if it has none. With
// ALLOCATE_BUFFER the call writes a pointer to its own buffer, hence the cast of &text and the
// LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as there are no arguments to
// fill them.
std::string windowsText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n > 0 && text ? narrow(std::wstring(text, n)) : std::string();
    if (text) ::LocalFree(text);
    // System messages end with a line break, which would spoil a comparison with the text the
    // program shows.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Splits a 64-bit offset into the two halves that ReadFile and WriteFile take: 0x100000005 gives
// Offset 5 and OffsetHigh 1. Each transfer thus names its own position and does not depend on
// where the file pointer stands.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

} // namespace

// Replaces the file's DACL with two entries, full access for the running user and read for
// Everyone, so that ownerOnly answers false for it.
void makeReadableByAll(const std::string& path) {
    std::vector<char> user = currentUser();
    const PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    DWORD everyoneSize = SECURITY_MAX_SID_SIZE;
    std::vector<char> everyone(everyoneSize);
    if (!::CreateWellKnownSid(WinWorldSid, nullptr, everyone.data(), &everyoneSize))
        throw std::runtime_error("CreateWellKnownSid failed");
    // Each ACCESS_ALLOWED_ACE already counts the first four bytes of its SID, so the sum is eight
    // bytes more than the two entries need. CreateWellKnownSid has by now cut everyoneSize from
    // the maximum to the real length.
    const auto size = static_cast<DWORD>(sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(me) + everyoneSize);
    std::vector<char> acl(size);
    const auto list = reinterpret_cast<PACL>(acl.data());
    SECURITY_DESCRIPTOR descriptor{};
    // The steps run in order and the first failure ends the chain. The descriptor only points to
    // the list, so acl must live until SetFileSecurityW returns. SE_DACL_PROTECTED keeps the
    // folder's inheritable entries from being merged in.
    if (!::InitializeAcl(list, size, ACL_REVISION) || !::AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, me) ||
        !::AddAccessAllowedAce(list, ACL_REVISION, FILE_GENERIC_READ, everyone.data()) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
        !::SetFileSecurityW(widen(path).c_str(), DACL_SECURITY_INFORMATION, &descriptor))
        throw std::runtime_error("cannot let everyone read " + path + ": error " + std::to_string(::GetLastError()));
}

// 11644473600 is the number of seconds from 1601 to 1970, so unixSeconds 0 becomes
// 116444736000000000 ticks. Times before 1970 work as well, as long as the sum is not negative.
void setLastWriteTime(const std::string& path, std::int64_t unixSeconds) {
    // FILETIME counts 100 ns from 1601-01-01 UTC.
    const ULONGLONG ticks = static_cast<ULONGLONG>(unixSeconds + 11644473600LL) * 10000000ULL;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    setWriteTime(path, time);
}

// Unlike setLastWriteTime, this sets the creation time too, so all three times agree.
void setAllFileTimes(const std::string& path, std::int64_t unixSeconds) {
    const ULONGLONG ticks = static_cast<ULONGLONG>(unixSeconds + 11644473600LL) * 10000000ULL;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE h = openForAttributes(path);
    const bool set = ::SetFileTime(h, &time, &time, &time);
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!set) throw std::runtime_error("SetFileTime failed for " + path + ": error " + std::to_string(error));
}

// The null zone means the system's current one, so the same wall time can give different UTC times
// in summer and winter. A date that the conversion rejects, such as month 13, throws before the
// file is touched.
void setLastWriteLocalTime(const std::string& path, const platform::LocalTime& local) {
    SYSTEMTIME wall{};
    wall.wYear = static_cast<WORD>(local.year);
    wall.wMonth = static_cast<WORD>(local.month);
    wall.wDay = static_cast<WORD>(local.day);
    wall.wHour = static_cast<WORD>(local.hour);
    wall.wMinute = static_cast<WORD>(local.minute);
    wall.wSecond = static_cast<WORD>(local.second);
    SYSTEMTIME utc{};
    FILETIME time{};
    // The zone's rule for that date, as the system applies it.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &wall, &utc) || !::SystemTimeToFileTime(&utc, &time))
        throw std::runtime_error("no such local time for " + path);
    setWriteTime(path, time);
}

// Gives the system's message for why a file cannot be made at the path, for a test to compare with
// the program's. CREATE_NEW never opens or empties an existing file; that case is a failure with
// its own message. If creation succeeds, the new file is deleted and the call throws, since the
// test's premise does not hold.
std::string creationFailure(const std::string& path) {
    const HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return windowsText(::GetLastError());
    ::CloseHandle(h);
    ::DeleteFileW(widen(path).c_str());
    throw std::runtime_error("a file can be made at " + path);
}

bool fileSizeOpensTheFile() { return true; }

bool renameReplacesOpenFiles() { return false; }

// A thread snapshot covers the whole system whatever process id is passed, so the entries are
// filtered by owner.
std::size_t threadCount() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateToolhelp32Snapshot failed");
    const DWORD self = ::GetCurrentProcessId();
    std::size_t n = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++n;
    ::CloseHandle(snapshot);
    return n;
}

// Truncate empties an existing file, the other mode keeps its contents, and both create a missing
// one. All three share flags are given, so other handles may read, write, rename or delete the
// file meanwhile.
SharedFile::SharedFile(const std::string& path, Open open) : path_(path) {
    const HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   open == Open::Truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path + ": error " + std::to_string(::GetLastError()));
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

SharedFile::~SharedFile() { close(); }

// WriteFile counts in a DWORD, so the data goes out in pieces of at most 1 GiB: 2.5 GiB takes at
// least three writes. A successful write of zero bytes is treated as a failure, or the loop would
// never end.
void SharedFile::writeAt(std::uint64_t offset, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        OVERLAPPED o = at(offset + done);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(handleOf(handle_), bytes.data() + done, want, &wrote, &o) || wrote == 0)
            throw std::runtime_error("cannot write " + path_ + ": error " + std::to_string(::GetLastError()));
        done += wrote;
    }
}

// Reads up to n bytes and returns fewer when the file ends first, so a caller can tell the end by
// the length. With n 10 and 4 bytes left, the first read gets 4, the next meets the end, and the
// string is cut to 4.
std::string SharedFile::readAt(std::uint64_t offset, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        OVERLAPPED o = at(offset + got);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(handleOf(handle_), bytes.data() + got, want, &read, &o)) {
            // A read that starts at or past the end, with the offset in an OVERLAPPED, fails with
            // this error instead of succeeding with zero bytes; both ways out of the loop mean the
            // end of the file.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            throw std::runtime_error("cannot read " + path_ + ": error " + std::to_string(::GetLastError()));
        }
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

void SharedFile::resize(std::uint64_t size) {
    // Marked sparse first where the file system has it (NTFS), so the hole takes no disk.
    DWORD returned = 0;
    ::DeviceIoControl(handleOf(handle_), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    // Sets the length directly, growing or cutting the file, without moving a file pointer. The
    // result of the sparse request is not looked at, because the resize works without it.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end))
        throw std::runtime_error("cannot resize " + path_ + ": error " + std::to_string(::GetLastError()));
}

// -1 is INVALID_HANDLE_VALUE as an integer and marks a closed file, so an explicit close followed
// by the destructor closes the handle once.
void SharedFile::close() {
    if (handle_ != -1) ::CloseHandle(handleOf(handle_));
    handle_ = -1;
}

// No leak checker here; the client library is the bridge, whose engine ends with the host process.
void beginTestProgram() {}

int endTestProgram(int result) { return result; }

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable on Windows.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

// ended tells the destructor that wait has already dealt with the child, so there is nothing left
// to kill.
struct TestChild::Process {
    platform::win::Handle handle;
    bool ended = false;
};

// Starts this same test program again with a filter, so a test can watch a separate process.
// Disabled tests are allowed to run, so the child's part can be a test that an ordinary run skips.
TestChild::TestChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env)
    : process_(std::make_unique<Process>()) {
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    // A path too long for the buffer is cut and reported as the buffer's size, MAX_PATH + 1, which
    // the second condition catches.
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetModuleFileNameW failed");
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + widen(filter) +
                           L" --gtest_also_run_disabled_tests";
    // The child takes this process's environment as it is at its start: the variables are set for
    // that moment only.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    // The old value is copied into a string before the change, because the pointer from getenv may
    // not survive it. A variable that was not set is kept as nullopt and so is removed again
    // afterwards.
    for (const auto& [name, value] : env) {
        const char* old = std::getenv(name.c_str());
        before.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setEnvironment(name, value);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer.
    const BOOL started = ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    // Restored before the result is checked, so a failed start does not leave the child's
    // variables in this process.
    for (const auto& [name, value] : before) setEnvironment(name, value);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
    ::CloseHandle(info.hThread);
    process_->handle.reset(info.hProcess);
}

// A child nobody waited for is killed, and up to ten seconds are given for it to be gone, so it
// does not go on using files the test is about to remove.
TestChild::~TestChild() {
    if (process_->handle && !process_->ended) {
        ::TerminateProcess(process_->handle.get(), 1);
        ::WaitForSingleObject(process_->handle.get(), 10000);
    }
}

// Returns the exit code, or -1 after killing a child that outlasts the limit. The limit is turned
// into milliseconds, so 5 s becomes 5000.
int TestChild::wait(std::chrono::seconds limit) {
    const DWORD waited = ::WaitForSingleObject(process_->handle.get(), static_cast<DWORD>(limit.count() * 1000));
    if (waited != WAIT_OBJECT_0) {
        ::TerminateProcess(process_->handle.get(), 1);
        ::WaitForSingleObject(process_->handle.get(), 10000);
        process_->ended = true;
        return -1;
    }
    process_->ended = true;
    DWORD code = 0;
    ::GetExitCodeProcess(process_->handle.get(), &code);
    return static_cast<int>(code);
}

// Makes a folder named by process id and a running number: process 120 gets vorun-test-120-1, then
// vorun-test-120-2. GetTempPathW ends its answer with a backslash, so none is added.
TempDir::TempDir() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    // Shared by all TempDirs of the process and raised atomically, so two threads never try the
    // same name.
    static LONG made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring dir = std::wstring(temp) + L"vorun-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(::InterlockedIncrement(&made));
        if (::CreateDirectoryW(dir.c_str(), nullptr)) {
            path_ = narrow(dir);
            return;
        }
        // Only a name already taken, perhaps by an earlier process with the same id, is worth
        // another number; other errors would just repeat.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// VORUN_DRIVES is set from dir_, so dir_ must be constructed before variable_. The order in the
// body matters too: check the prefix, tidy drive c, hide the foreign drives, then add the test's
// own.
DriveRoot::DriveRoot(std::string letters) : variable_("VORUN_DRIVES", dir_.path()) {
    // Called for its throw alone: outside the throw-away prefix the constructor stops here, before
    // it deletes anything from drive c or hides a drive.
    dosdevices();
    // Drive c is the slot's prefix's own and outlives the test. What it held when the slot was
    // made (VORUN_TEST_DRIVE_C, the names apart by '/') is what it holds at every test's start:
    // what an earlier test of the slot left there (one that did not end its own way, or a file the
    // server made after that test's end) would meet this one under the same names.
    const std::string slotDrive = env("VORUN_TEST_DRIVE_C");
    if (slotDrive.empty()) {
        // With no list from the slot, whatever is on drive c now counts as belonging there, and
        // nothing is removed.
        systemDriveBefore_ = listDir("C:\\");
    } else {
        std::istringstream names(slotDrive);
        // "windows/users/" gives "windows" and "users"; '/' cannot occur in a Windows file name,
        // so it is a clear separator.
        for (std::string name; std::getline(names, name, '/');)
            if (!name.empty()) systemDriveBefore_.push_back(name);
        for (const std::string& name : listDir("C:\\")) {
            if (std::find(systemDriveBefore_.begin(), systemDriveBefore_.end(), name) != systemDriveBefore_.end()) continue;
            std::fprintf(stderr, "[test support] drive c held %s from an earlier test of this slot: removed\n", name.c_str());
            removeTree("C:\\" + name);
        }
    }
    // The drive list holds c and the test's own letters, as the drive root does elsewhere.
    const DWORD present = ::GetLogicalDrives();
    // Bit 0 of the mask is drive a, so d is bit 3. Only drives that exist, are not c and were not
    // asked for by the test are hidden.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (!(present & (DWORD{1} << (letter - 'a'))) || letter == 'c' || letters.find(letter) != std::string::npos)
            continue;
        const std::wstring device = widen(deviceName(letter));
        wchar_t target[MAX_PATH + 1] = {};
        if (!::QueryDosDeviceW(device.c_str(), target, MAX_PATH + 1)) continue;
        // The raw target from QueryDosDeviceW is matched exactly, so only that definition goes. A
        // drive is recorded only once it has really been removed, and the destructor restores just
        // those.
        if (::DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device.c_str(),
                               target)) {
            hidden_ += letter;
            hiddenTargets_.push_back(narrow(target));
        }
    }
    for (char l : letters) addDrive(l);
}

DriveRoot::~DriveRoot() {
    // hidden_ and hiddenTargets_ run in step: the target at i belongs to the letter at i.
    for (std::size_t i = 0; i < hidden_.size(); ++i)
        ::DefineDosDeviceW(DDD_RAW_TARGET_PATH, widen(deviceName(hidden_[i])).c_str(), widen(hiddenTargets_[i]).c_str());
    // The rm takes away only the link in the prefix; the folder it points to belongs to dir_.
    for (char letter : mapped_) {
        ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, widen(deviceName(letter)).c_str(), nullptr);
        run("rm -f " + shellQuote(dosdevices() + "/" + std::string(1, letter) + ":"));
    }
    // Drive c is the prefix's own: what the test put there goes, what was there stays.
    const std::vector<std::string> before = systemDriveBefore_;
    for (const std::string& name : listDir("C:\\")) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        removeTree("C:\\" + name);
    }
}

std::string DriveRoot::drive(char letter) const { return deviceName(letter); }

// Does nothing for c, which the prefix provides, or for a letter already mapped, so a test may ask
// for a drive twice.
void DriveRoot::addDrive(char letter) const {
    if (letter == 'c' || mapped_.find(letter) != std::string::npos) return;
    // Drive d becomes the folder "d" inside the temporary one. The link needs a host path as its
    // target, which shellQuote makes from this Windows path; ln's -n replaces an old link itself
    // instead of following it into its folder.
    const std::string folder = dir_.path() + "\\" + std::string(1, letter);
    if (!::CreateDirectoryW(widen(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot make " + folder);
    // Wine reaches a drive's files through the prefix's link, and lists it once it is defined.
    mustRun("ln -sfn " + shellQuote(folder) + " " + shellQuote(dosdevices() + "/" + std::string(1, letter) + ":"));
    if (!::DefineDosDeviceW(0, widen(deviceName(letter)).c_str(), widen(folder).c_str()))
        throw std::runtime_error("DefineDosDeviceW failed for " + deviceName(letter));
    // Noted only after both the link and the definition stand, so the destructor undoes no
    // half-made drive.
    mapped_ += letter;
}

struct FileSizeLimit::Saved {};

// Always throws, so no object of this class is ever completed here and its destructor never runs.
FileSizeLimit::FileSizeLimit(unsigned long long) {
    throw std::runtime_error("Windows has no per-process file size limit");
}

FileSizeLimit::~FileSizeLimit() = default;

bool makeFifo(const std::string&) { return false; }

// False means that links cannot be made here, so a test can skip; any other failure throws.
bool makeSymlink(const std::string& target, const std::string& link) {
    // Windows fixes at creation whether a link leads to a file or to a folder. A target that does
    // not exist gets a file link.
    const DWORD kind = fs::is_directory(utf8Path(target)) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    if (::CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(),
                              kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        // Wine's CreateSymbolicLinkW says yes and makes nothing: a link is one only when it stands.
        const DWORD attributes = ::GetFileAttributesW(widen(link).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED || error == ERROR_PRIVILEGE_NOT_HELD)
        return false;
    throw std::runtime_error("cannot link " + link + " to " + target + ": error " + std::to_string(error));
}

// Turns a Windows path into the host's, for tools that run outside Wine; anything else is returned
// unchanged.
std::string hostPath(const std::string& nativePath) {
    if (!isWindowsPath(nativePath)) return nativePath;
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it; linking to it directly would
    // keep the program from starting on Windows itself. The lookup is done once.
    static const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) throw std::runtime_error("not under Wine: no host path for " + nativePath);
    char* name = unixName(widen(nativePath).c_str());
    if (!name) throw std::runtime_error("Wine has no host path for " + nativePath);
    // Copied before HeapFree, since Wine allocates the name on the process heap and leaves freeing
    // it to the caller.
    const std::string unix = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    // Wine answers through the drive's link (".../dosdevices/c:/..."), whose "c:" a Firebird tool
    // would read as a host name.
    std::string resolved;
    // -m accepts paths whose parts do not exist yet. shellQuote calls hostPath only for Windows
    // paths, and this one starts with '/', so the two do not call each other without end.
    if (run("realpath -m -- " + shellQuote(unix), &resolved) != 0) throw std::runtime_error("realpath failed: " + resolved);
    while (!resolved.empty() && (resolved.back() == '\n' || resolved.back() == '\r')) resolved.pop_back();
    return resolved;
}

// Between single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string
// becomes '', which is still one argument.
std::string shellQuote(const std::string& s) {
    const std::string text = isWindowsPath(s) ? hostPath(s) : s;
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Sends the command to the host runner over loopback, one connection per command, and reads until
// the other end closes. The first line of the reply is the exit status and the rest is the output:
// "0\nhello\n" returns 0 and sets *out to "hello\n". -1 stands for a runner that is missing or did
// not answer.
int run(const std::string& command, std::string* out) {
    // Winsock must be started before the first socket call; the static makes that happen once,
    // even with several threads.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    const std::string port = env("VORUN_HOST_RUNNER");
    if (!started || port.empty()) {
        if (out) *out = "no host runner (VORUN_HOST_RUNNER): scripts/test-windows starts one";
        return -1;
    }
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ::htons(static_cast<u_short>(std::stoi(port)));
    to.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    std::string reply;
    bool sent = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    // send may take only part of the data, so the loop goes on from what was accepted.
    for (std::size_t done = 0; sent && done < command.size();) {
        const int n = ::send(s, command.data() + done, static_cast<int>(command.size() - done), 0);
        if (n <= 0) sent = false;
        else done += static_cast<std::size_t>(n);
    }
    // Ends the sending half only: the other end sees the end of the command, while the reply can
    // still come back.
    if (sent && ::shutdown(s, SD_SEND) == 0) {
        char buf[4096];
        int n;
        while ((n = ::recv(s, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    }
    ::closesocket(s);
    const auto newline = reply.find('\n');
    // Without a newline even the status line is incomplete, so there is no exit code to trust.
    if (!sent || newline == std::string::npos) {
        if (out) *out = "the host runner did not answer";
        return -1;
    }
    if (out) *out = reply.substr(newline + 1);
    return std::stoi(reply.substr(0, newline));
}

namespace {

// The user's store of root authorities (in the test's throw-away prefix).
HCERTSTORE userRoots() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

} // namespace

// The certificate's bytes are kept in der_ so that the destructor can find exactly this one again.
// REPLACE_EXISTING makes a copy left by an earlier run no error.
TrustTestAuthority::TrustTestAuthority(const ReportServer& server) : der_(readFile(server.authorityDer())) {
    HCERTSTORE store = userRoots();
    if (!store) throw std::runtime_error("the user's root store did not open");
    const BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
                                                          static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    if (!added) throw std::runtime_error("the test authority was not added to the user's root store");
}

// Every failure is passed over quietly, as a destructor must not throw.
TrustTestAuthority::~TrustTestAuthority() {
    HCERTSTORE store = userRoots();
    if (!store) return;
    // This context is in no store; it serves only as the pattern for the search below and is freed
    // separately from the one found.
    if (PCCERT_CONTEXT c = ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
                                                          static_cast<DWORD>(der_.size()))) {
        // CERT_FIND_EXISTING matches the very same certificate, so other authorities in the store
        // stay untouched.
        if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, c, nullptr))
            ::CertDeleteCertificateFromStore(found);  // frees it
        ::CertFreeCertificateContext(c);
    }
    ::CertCloseStore(store, 0);
}

// FILE_SHARE_DELETE is left out on purpose of the hold: while the object lives, others may read
// and write the file but not delete, rename or replace it. SharedFile does allow that.
HeldOpen::HeldOpen(const std::string& nativePath)
    : handle_(reinterpret_cast<std::intptr_t>(::CreateFileW(platform::win::widen(nativePath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                              FILE_ATTRIBUTE_NORMAL, nullptr))) {
    // A throw from the constructor means the destructor does not run, so an invalid handle is
    // never closed.
    if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + nativePath);
}
HeldOpen::~HeldOpen() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

} // namespace testsupport

// The fixtures on Windows, as the suites run them: under Wine, in the throw-away prefix that
// scripts/test-windows makes, with this machine's tools (isql-fb, gbak, unzip, python3) reached
// through its host runner.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/support.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

fs::path utf8Path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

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

std::string mustRun(const std::string& command) {
    std::string out;
    if (run(command, &out) != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

std::string deviceName(char letter) {
    return std::string(1, static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter)) + ":";
}

} // namespace

bool ownerOnly(const std::string& path) {
    const std::wstring name = widen(path);
    DWORD size = 0;
    ::GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<char> descriptor(size);
    if (!::GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted) || !present || !dacl) return false;

    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<char> user(n);
    const bool gotUser = n > 0 && ::GetTokenInformation(token, TokenUser, user.data(), n, &n);
    ::CloseHandle(token);
    if (!gotUser) return false;
    const PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    bool userGranted = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        if (allowed->Header.AceFlags & INHERITED_ACE) return false;
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (::EqualSid(sid, me))
            userGranted = true;
        else if (!::IsWellKnownSid(sid, WinLocalSystemSid))
            return false;
    }
    return userGranted;
}

void makeReadOnly(const std::string& path) {
    const std::wstring name = widen(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot make read-only: " + path);
}

bool backslashInNames() { return false; }

// No leak checker here; the client library is the bridge, whose engine ends with the host process.
int endTestProgram(int result) { return result; }

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable on Windows.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

TempDir::TempDir() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    static LONG made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring dir = std::wstring(temp) + L"vorun-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(::InterlockedIncrement(&made));
        if (::CreateDirectoryW(dir.c_str(), nullptr)) {
            path_ = narrow(dir);
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

DriveRoot::DriveRoot(std::string letters) : variable_("VORUN_DRIVES", dir_.path()) {
    dosdevices();
    systemDriveBefore_ = listDir("C:\\");
    // The drive list holds c and the test's own letters, as the drive root does elsewhere.
    const DWORD present = ::GetLogicalDrives();
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (!(present & (DWORD{1} << (letter - 'a'))) || letter == 'c' || letters.find(letter) != std::string::npos)
            continue;
        const std::wstring device = widen(deviceName(letter));
        wchar_t target[MAX_PATH + 1] = {};
        if (!::QueryDosDeviceW(device.c_str(), target, MAX_PATH + 1)) continue;
        if (::DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device.c_str(),
                               target)) {
            hidden_ += letter;
            hiddenTargets_.push_back(narrow(target));
        }
    }
    for (char l : letters) addDrive(l);
}

DriveRoot::~DriveRoot() {
    for (std::size_t i = 0; i < hidden_.size(); ++i)
        ::DefineDosDeviceW(DDD_RAW_TARGET_PATH, widen(deviceName(hidden_[i])).c_str(), widen(hiddenTargets_[i]).c_str());
    for (char letter : mapped_) {
        ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, widen(deviceName(letter)).c_str(), nullptr);
        run("rm -f " + shellQuote(dosdevices() + "/" + std::string(1, letter) + ":"));
    }
    // Drive c is the prefix's own: what the test put there goes, what was there stays.
    const std::vector<std::string> before = systemDriveBefore_;
    for (const std::string& name : listDir("C:\\")) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        std::error_code ec;
        fs::remove_all(utf8Path("C:\\" + name), ec);
    }
}

std::string DriveRoot::drive(char letter) const { return deviceName(letter); }

void DriveRoot::addDrive(char letter) const {
    if (letter == 'c' || mapped_.find(letter) != std::string::npos) return;
    const std::string folder = dir_.path() + "\\" + std::string(1, letter);
    if (!::CreateDirectoryW(widen(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot make " + folder);
    // Wine reaches a drive's files through the prefix's link, and lists it once it is defined.
    mustRun("ln -sfn " + shellQuote(folder) + " " + shellQuote(dosdevices() + "/" + std::string(1, letter) + ":"));
    if (!::DefineDosDeviceW(0, widen(deviceName(letter)).c_str(), widen(folder).c_str()))
        throw std::runtime_error("DefineDosDeviceW failed for " + deviceName(letter));
    mapped_ += letter;
}

struct FileSizeLimit::Saved {};

FileSizeLimit::FileSizeLimit(unsigned long long) {
    throw std::runtime_error("Windows has no per-process file size limit");
}

FileSizeLimit::~FileSizeLimit() = default;

bool makeFifo(const std::string&) { return false; }

bool makeSymlink(const std::string& target, const std::string& link) {
    const DWORD kind = fs::is_directory(utf8Path(target)) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    if (::CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(),
                              kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED || error == ERROR_PRIVILEGE_NOT_HELD)
        return false;
    throw std::runtime_error("cannot link " + link + " to " + target + ": error " + std::to_string(error));
}

std::string hostPath(const std::string& nativePath) {
    if (!isWindowsPath(nativePath)) return nativePath;
    using UnixName = char*(CDECL*)(const wchar_t*);
    static const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) throw std::runtime_error("not under Wine: no host path for " + nativePath);
    char* name = unixName(widen(nativePath).c_str());
    if (!name) throw std::runtime_error("Wine has no host path for " + nativePath);
    const std::string unix = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    // Wine answers through the drive's link (".../dosdevices/c:/..."), whose "c:" a Firebird tool
    // would read as a host name.
    std::string resolved;
    if (run("realpath -m -- " + shellQuote(unix), &resolved) != 0) throw std::runtime_error("realpath failed: " + resolved);
    while (!resolved.empty() && (resolved.back() == '\n' || resolved.back() == '\r')) resolved.pop_back();
    return resolved;
}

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

int run(const std::string& command, std::string* out) {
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
    for (std::size_t done = 0; sent && done < command.size();) {
        const int n = ::send(s, command.data() + done, static_cast<int>(command.size() - done), 0);
        if (n <= 0) sent = false;
        else done += static_cast<std::size_t>(n);
    }
    if (sent && ::shutdown(s, SD_SEND) == 0) {
        char buf[4096];
        int n;
        while ((n = ::recv(s, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    }
    ::closesocket(s);
    const auto newline = reply.find('\n');
    if (!sent || newline == std::string::npos) {
        if (out) *out = "the host runner did not answer";
        return -1;
    }
    if (out) *out = reply.substr(newline + 1);
    return std::stoi(reply.substr(0, newline));
}

} // namespace testsupport

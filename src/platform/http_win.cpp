// HTTP through WinHTTP, which every Windows ships: the system's certificate store and the server's
// name checked (WinHTTP's default, never turned off), TLS 1.2 asked for (Windows 7 offers only TLS
// 1.0 unless the program asks), and the proxy as the system has it: WinHTTP's automatic proxy from
// Windows 8.1, the user's Internet settings (a script, detection or a named proxy) before that.
#include "platform/http.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/messages.h"
#include "platform/win_handles.h"

#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif
#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 0x00000800
#endif
#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

namespace platform {

namespace {

class Internet {
public:
    Internet() = default;
    explicit Internet(HINTERNET h) : h_(h) {}
    ~Internet() { reset(); }
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    HINTERNET get() const { return h_; }
    void reset(HINTERNET h = nullptr) noexcept {
        if (h_) WinHttpCloseHandle(h_);
        h_ = h;
    }
    HINTERNET release() noexcept {
        HINTERNET h = h_;
        h_ = nullptr;
        return h;
    }

private:
    HINTERNET h_ = nullptr;
};

std::string failureOf(DWORD code) {
    // Some WinHTTPs pass the socket's own error on (Wine's does).
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
        return messages::kHttpTimedOut;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
        return messages::kHttpCannotConnect;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return messages::kHttpNoAnswer;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return messages::kHttpSecureFailed;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return messages::kHttpNameNotFound;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        return messages::kHttpCertificate;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return messages::kHttpNoAnswer;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return messages::kHttpBadAddress;
    default:
        return messages::kHttpOther + "WinHTTP " + std::to_string(code);
    }
}

// The session, with the system's proxy: WinHTTP's own choice where the system has one (Windows 8.1
// and later), else none here and the user's Internet settings applied to each request.
HINTERNET openSession(bool& automatic) {
    automatic = true;
    HINTERNET s = WinHttpOpen(L"vorun_backup", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (s) return s;
    automatic = false;
    return WinHttpOpen(L"vorun_backup", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

void freeGlobal(LPWSTR s) noexcept {
    if (s) GlobalFree(s);
}

// Before Windows 8.1: what the user's Internet settings say for this address (a proxy script,
// automatic detection, or a named proxy with its exceptions), set on the request.
void applyUserProxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return;
    WINHTTP_PROXY_INFO info{};
    bool found = false;
    if (ie.fAutoDetect || ie.lpszAutoConfigUrl) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.fAutoLogonIfChallenged = TRUE;
        if (ie.lpszAutoConfigUrl) {
            options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = ie.lpszAutoConfigUrl;
        } else {
            options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        found = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) != FALSE;
        if (found) WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
        freeGlobal(info.lpszProxy);
        freeGlobal(info.lpszProxyBypass);
    }
    if (!found && ie.lpszProxy) {
        WINHTTP_PROXY_INFO named{};
        named.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        named.lpszProxy = ie.lpszProxy;
        named.lpszProxyBypass = ie.lpszProxyBypass;
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &named, sizeof named);
    }
    freeGlobal(ie.lpszAutoConfigUrl);
    freeGlobal(ie.lpszProxy);
    freeGlobal(ie.lpszProxyBypass);
}

// Closes the request's handle from a thread of its own once abort is set: a blocked synchronous
// call on it then returns at once. The exchange's thread asks closed() after each call, and closes
// the handle itself only when the watch, ended first, has not.
class AbortWatch {
public:
    AbortWatch(const std::atomic<bool>& abort, HINTERNET request) : abort_(abort), request_(request) {
        thread_ = std::thread([this] { watch(); });
    }
    ~AbortWatch() { end(); }
    AbortWatch(const AbortWatch&) = delete;
    AbortWatch& operator=(const AbortWatch&) = delete;
    bool closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }
    // The watch's thread has ended: closed() says for good who closes the handle.
    void end() noexcept {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (abort_) {
                WinHttpCloseHandle(request_);
                closed_ = true;
                return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    const std::atomic<bool>& abort_;
    HINTERNET request_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool closed_ = false;
    std::thread thread_;
};

// TLS 1.2, and 1.3 where WinHTTP offers it (Windows 11 and later; Windows 10's refuses or
// mishandles it).
DWORD secureProtocols() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
        const auto getVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
        OSVERSIONINFOW v{};
        v.dwOSVersionInfoSize = sizeof v;
        if (getVersion && getVersion(&v) == 0 && v.dwMajorVersion >= 10 && v.dwBuildNumber >= 22000)
            protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    }
    return protocols;
}

// The exchange itself, on a thread of its own: given up (its handle closed, so that a call
// blocked on it returns) once givenUp is set.
HttpAnswer exchange(const HttpRequest& request, const std::atomic<bool>& abort) noexcept {
    HttpAnswer answer;
    try {
        const std::wstring url = win::widen(request.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || !parts.lpszHostName || parts.dwHostNameLength == 0 ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
            answer.failure = messages::kHttpBadAddress;
            return answer;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath ? std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) : std::wstring());
        if (parts.lpszExtraInfo) path += std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        bool automatic = true;
        const Internet session(openSession(automatic));
        if (!session.get()) {
            answer.failure = failureOf(GetLastError());
            return answer;
        }
        const int step = static_cast<int>(request.timeout.count() * 1000);
        WinHttpSetTimeouts(session.get(), step, step, step, step);
        DWORD protocols = secureProtocols();
        WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
        if (!connection.get()) {
            answer.failure = failureOf(GetLastError());
            return answer;
        }
        const std::wstring method = win::widen(request.method);
        Internet handle(WinHttpOpenRequest(connection.get(), method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!handle.get()) {
            answer.failure = failureOf(GetLastError());
            return answer;
        }
        if (!automatic) applyUserProxy(session.get(), handle.get(), url);
        // The wait for the answer's headers has a limit of its own (none at all in some WinHTTPs).
        WinHttpSetTimeouts(handle.get(), step, step, step, step);
        DWORD headersLimit = static_cast<DWORD>(step);
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersLimit, sizeof headersLimit);

        DWORD error = 0;
        DWORD status = 0;
        bool ok = false;
        bool aborted = false;
        HINTERNET req = handle.release();
        {
            AbortWatch watch(abort, req);
            const bool post = request.method == "POST";
            const wchar_t* headers = post ? L"Content-Type: text/plain; charset=utf-8\r\n" : WINHTTP_NO_ADDITIONAL_HEADERS;
            const DWORD length = post ? static_cast<DWORD>(request.body.size()) : 0;
            ok = !watch.closed() &&
                 WinHttpSendRequest(req, headers, post ? static_cast<DWORD>(-1L) : 0,
                                    post ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, length, length, 0);
            ok = ok && !watch.closed() && WinHttpReceiveResponse(req, nullptr);
            if (ok && !watch.closed()) {
                DWORD size = sizeof status;
                ok = WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                         &status, &size, WINHTTP_NO_HEADER_INDEX);
                // What the service says back is of no use; read so that the connection ends cleanly.
                char sink[4096];
                DWORD read = 0;
                for (int i = 0; ok && i < 64 && !watch.closed() && WinHttpReadData(req, sink, sizeof sink, &read) && read > 0; ++i) {
                }
            }
            if (!ok) error = GetLastError();
            watch.end();
            aborted = watch.closed();
        }
        if (!aborted) WinHttpCloseHandle(req);
        if (aborted || abort) {
            answer.aborted = true;
            answer.failure = messages::kHttpAborted;
        } else if (!ok) {
            answer.failure = failureOf(error);
        } else {
            answer.status = static_cast<int>(status);
        }
    } catch (...) {
        answer.status = 0;
        answer.failure = messages::kHttpOther;
    }
    return answer;
}

} // namespace

HttpAnswer httpSend(const HttpRequest& request, const std::atomic<bool>& abort) noexcept {
    // The exchange runs on a thread of its own and is waited for here, up to a limit of our own and
    // no longer than abort allows: a WinHTTP that keeps a call blocked past its timeouts, or past
    // its handle's closing (as Wine's does), holds nothing here. A thread given up ends on its
    // own once its call returns.
    struct Shared {
        HttpRequest request;
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        HttpAnswer answer;
        std::atomic<bool> givenUp{false};
    };
    HttpAnswer answer;
    try {
        auto shared = std::make_shared<Shared>();
        shared->request = request;
        std::thread([shared] {
            HttpAnswer a = exchange(shared->request, shared->givenUp);
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->answer = std::move(a);
            shared->ended = true;
            shared->done.notify_all();
        }).detach();
        const auto limit = std::chrono::steady_clock::now() + 3 * request.timeout + std::chrono::seconds(2);
        std::unique_lock<std::mutex> lock(shared->mutex);
        while (!shared->ended) {
            if (abort) {
                shared->givenUp = true;
                answer.aborted = true;
                answer.failure = messages::kHttpAborted;
                return answer;
            }
            if (std::chrono::steady_clock::now() >= limit) {
                shared->givenUp = true;
                answer.failure = messages::kHttpTimedOut;
                return answer;
            }
            shared->done.wait_for(lock, std::chrono::milliseconds(50));
        }
        return shared->answer;
    } catch (...) {
        answer = HttpAnswer{};
        answer.failure = messages::kHttpOther;
    }
    return answer;
}

} // namespace platform

// HTTP through libcurl (Debian's, with OpenSSL): certificates and the host's name always verified,
// the proxy variables honoured as libcurl reads them.
#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/messages.h"

namespace platform {

namespace {

// Held by the unique_ptr in httpSend, so the handle is cleaned up on every way out, early returns
// and exceptions included.
struct EasyDeleter {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
// libcurl keeps only a pointer to a header list, so the list has to live until curl_easy_perform
// returns; this then frees all its nodes.
struct ListDeleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

// A count other than the one handed in makes libcurl fail the transfer with a write error, so the
// full size is claimed: 1 x 1000 returns 1000. With no write function set, libcurl would print the
// body to stdout.
size_t dropBody(char*, size_t size, size_t count, void*) { return size * count; }

// A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK; the byte counts are
// not needed.
int watchAbort(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

// detail is the handle's error buffer. When libcurl left it empty, the default case falls back to
// the code's general text.
std::string failureOf(CURLcode code, const char* detail) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return messages::kHttpTimedOut;
    case CURLE_COULDNT_CONNECT:
        return messages::kHttpCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return messages::kHttpNameNotFound;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return messages::kHttpCertificate;
    case CURLE_SSL_CONNECT_ERROR:
        return messages::kHttpSecureFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return messages::kHttpNoAnswer;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return messages::kHttpBadAddress;
    default:
        return messages::kHttpOther + (detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code)));
    }
}

} // namespace

HttpAnswer httpSend(const HttpRequest& request, const std::atomic<bool>& abort) noexcept {
    HttpAnswer answer;
    try {
        // Once per process, before any thread's first handle.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

        const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) {
            answer.failure = messages::kHttpOther + "libcurl";
            return answer;
        }
        CURL* c = easy.get();
        char error[CURL_ERROR_SIZE] = {};
        // Whole seconds, and above zero: libcurl reads 0 in the limits below as its own default or
        // as no limit. The default of 10 gives 10 to connect, 10 without data and 30 in all.
        const long step = static_cast<long>(request.timeout.count());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // a thread of its own: no alarm for the lookup
        curl_easy_setopt(c, CURLOPT_USERAGENT, "vorun_backup");
        // The lookup and the connection within one step; then no byte for a step's time ends it,
        // and the whole never takes more than three.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, step);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, step);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 3 * step);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.testTrust.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.testTrust.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, dropBody);
        // Progress calls are off by default; without this line watchAbort would never run.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watchAbort);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&abort));
        std::unique_ptr<curl_slist, ListDeleter> headers;
        if (request.method == "POST") {
            headers.reset(curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8"));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
            // With the size given, libcurl does not look for a terminating zero, so a body may
            // hold one. The body is not copied: request must stay unchanged until the transfer
            // ends.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }

        const CURLcode code = curl_easy_perform(c);
        // An HTTP error is still CURLE_OK here: a 404 or 500 is returned as status, with failure
        // empty. Redirects are not followed, so a 301 is returned as 301.
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            answer.status = static_cast<int>(status);
        } else if (code == CURLE_ABORTED_BY_CALLBACK || abort) {
            // Another error that comes while abort is set counts as an abort too; an exchange
            // already completed keeps its status.
            answer.aborted = true;
            answer.failure = messages::kHttpAborted;
        } else {
            answer.failure = failureOf(code, error);
        }
    } catch (...) {
        answer.status = 0;
        answer.failure = messages::kHttpOther;
    }
    return answer;
}

} // namespace platform

#pragma once
// One HTTP exchange with a monitoring service: the request sent and the status of its answer read,
// every step bounded in time, the whole given up at once when another thread asks. HTTPS
// certificates are always verified against the system's trust (Windows: its certificate store;
// Linux: the system's CA bundle) and the server's name; proxies are taken as the system has them
// (Windows: WinHTTP's automatic proxy, or the user's Internet settings before Windows 8.1; Linux:
// the usual proxy variables, http_proxy, https_proxy, no_proxy).
#include <atomic>
#include <chrono>
#include <string>

namespace platform {

struct HttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;     // http:// or https://
    std::string body;    // a POST's, sent as UTF-8 text
    // Each step: the name's lookup, the connection, the sending, the wait for the answer.
    std::chrono::seconds timeout{10};
    // For tests alone, where the library takes one (Linux): a PEM file of the certificates trusted in
    // place of the system's. The program never sets it; Windows tests add theirs to the test
    // prefix's store instead.
    std::string testTrust;
};

struct HttpAnswer {
    int status = 0;       // the answer's HTTP status; 0 when none came
    std::string failure;  // why none came, short and in Korean; empty when one did
    bool aborted = false; // given up because abort was set
};

// Sends the request and reads the answer's status (its body is read and dropped). Never throws.
// abort, set from another thread, ends the exchange within a fraction of a second.
HttpAnswer httpSend(const HttpRequest& request, const std::atomic<bool>& abort) noexcept;

} // namespace platform

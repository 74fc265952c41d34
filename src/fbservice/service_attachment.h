#pragma once
// One attachment to the service manager, and the watch over a started service's output: how long
// it goes without a sign of life. Private to fbservice.
//
// Every call to the client library goes through a thread of the attachment's own (CallThread): a
// call that does not return within its limit (the attach, the start and the detach within the
// request's silence limit; a query within what is left of it, after its own wait) is given up, and
// the request fails with a text that says the server stopped answering. The attachment is never
// called again then; its thread detaches it once that call has returned.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fbservice/call_thread.h"
#include "fbservice/client_api.h"

namespace fbservice {

class ServiceAttachment {
public:
    // library: what the calls use, held loaded while one is out. silenceLimit: the request's.
    // ending: the program's end, asked (a call overdue is given up at once then). service: the
    // request's name in the texts (one of the names in messages.h).
    ServiceAttachment(std::shared_ptr<const ClientLibrary::Loaded> library, std::chrono::seconds silenceLimit,
                      const std::atomic<bool>* ending, std::string service);
    // Detaches, whatever happened (on its thread; after a call given up, once that has returned).
    ~ServiceAttachment();
    ServiceAttachment(const ServiceAttachment&) = delete;
    ServiceAttachment& operator=(const ServiceAttachment&) = delete;

    // Throws Error with the library's text, or the text of a call given up.
    void attach(const std::string& name, const std::string& spb);
    void start(const std::string& spb);

    // Reads the service's output until the service has ended, handing each line to onLine (if
    // any). Its errors come back as the status of a query (the attach block is version 2 for that
    // reason). Each query returns after a few seconds without output; once neither a line nor a
    // change of progress has come for the silence limit, the service is given up: an Error naming
    // the service and the limit leaves through the destructor, which detaches. `longest` grows to
    // the longest silence seen.
    void waitUntilFinished(const std::function<void(const std::string&)>& onLine,
                           const std::function<std::uint64_t()>& progress, std::chrono::milliseconds& longest);

    void detach();

private:
    struct Connection;
    // Runs call on the attachment's thread within limit; throws the text of a call given up.
    void call(const std::function<void(Connection&)>& call, std::chrono::milliseconds limit);

    std::shared_ptr<Connection> connection_;
    std::chrono::seconds silenceLimit_;
    std::string service_;
    CallThread calls_;
};

namespace detail {

// True when a reply to an isc_info_svc_line query shows the end of the output: an empty line that
// no "not ready yet" or timeout item follows. Each line of output goes to onLine. A reply that
// cannot be read is an Error, never taken for the end.
bool replySaysFinished(const std::string& reply, const std::function<void(const std::string&)>& onLine);

// "5분", or "90초" for a limit of no whole minutes.
std::string durationText(std::chrono::seconds limit);

} // namespace detail

} // namespace fbservice

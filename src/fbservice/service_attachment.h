#pragma once
// One attachment to the service manager, and the watch over a started service's output: how long
// it goes without a sign of life. Private to fbservice.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "fbservice/client_api.h"

namespace fbservice {

// An attached service; detaches when it goes out of scope, whatever happened.
class ServiceAttachment {
public:
    explicit ServiceAttachment(const ClientApi& api) : api_(api) {}
    ~ServiceAttachment();
    ServiceAttachment(const ServiceAttachment&) = delete;
    ServiceAttachment& operator=(const ServiceAttachment&) = delete;

    // Throws Error with the library's text.
    void attach(const std::string& name, const std::string& spb);
    void start(const std::string& spb);

    // Reads the service's output until the service has ended, handing each line to onLine (if
    // any). Its errors come back as the status of a query (the attach block is version 2 for that
    // reason). Each query returns after a few seconds without output; once neither a line nor a
    // change of progress has come for silenceLimit, the service is given up: an Error naming
    // `service` and the limit leaves through the destructor, which detaches. `longest` grows to the
    // longest silence seen.
    void waitUntilFinished(const std::function<void(const std::string&)>& onLine,
                           const std::function<std::uint64_t()>& progress, std::chrono::seconds silenceLimit,
                           const std::string& service, std::chrono::milliseconds& longest);

    void detach();

private:
    bool attached() const { return handle_ != isc::SvcHandle{}; }

    const ClientApi& api_;
    isc::SvcHandle handle_{};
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

#include "fbservice/service_attachment.h"

#include <algorithm>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "fbservice/request_block.h"

namespace fbservice {

namespace {

constexpr char isc_info_end = 1;
constexpr char isc_info_truncated = 2;
constexpr char isc_info_data_not_ready = 4;
constexpr char isc_info_svc_line = 62;
constexpr char isc_info_svc_timeout = 64;

// How long one query waits for the service's output at most before it returns, so that silence is
// measured, and progress looked at, while the service works.
constexpr std::uint32_t kQueryTimeoutSeconds = 10;
constexpr std::size_t kResultBufferSize = 16 * 1024;

} // namespace

void ClientApi::check(const isc::Status* status) const {
    if (status[1] == 0) return;
    std::string message;
    const isc::Status* vector = status;
    char line[1024];
    while (interpret(line, sizeof line, &vector) > 0) {
        if (!message.empty()) message += '\n';
        message += detail::fromClientText(line);
    }
    if (message.empty()) message = messages::kFirebirdError + std::to_string(status[1]);
    throw Error(message, static_cast<long>(status[1]));
}

ServiceAttachment::~ServiceAttachment() {
    if (attached()) {
        isc::Status status[isc::kStatusLength] = {};
        api_.serviceDetach(status, &handle_);  // a failure here has nobody left to tell
    }
}

void ServiceAttachment::attach(const std::string& name, const std::string& spb) {
    isc::Status status[isc::kStatusLength] = {};
    api_.serviceAttach(status, spb::blockLength(name, messages::kServiceName), name.data(), &handle_,
                       spb::blockLength(spb, messages::kAttachBlock), spb.data());
    if (status[1] != 0) handle_ = isc::SvcHandle{};
    api_.check(status);
}

void ServiceAttachment::start(const std::string& spb) {
    isc::Status status[isc::kStatusLength] = {};
    api_.serviceStart(status, &handle_, nullptr, spb::blockLength(spb, messages::kStartBlock), spb.data());
    api_.check(status);
}

void ServiceAttachment::waitUntilFinished(const std::function<void(const std::string&)>& onLine,
                                          const std::function<std::uint64_t()>& progress,
                                          std::chrono::seconds silenceLimit, const std::string& service,
                                          std::chrono::milliseconds& longest) {
    using Clock = std::chrono::steady_clock;
    const std::uint32_t wait = static_cast<std::uint32_t>(
        std::clamp<std::chrono::seconds::rep>(silenceLimit.count(), 1, kQueryTimeoutSeconds));
    const char send[] = {isc_info_svc_timeout,
                         4,
                         0,
                         static_cast<char>(wait & 0xFF),
                         static_cast<char>((wait >> 8) & 0xFF),
                         static_cast<char>((wait >> 16) & 0xFF),
                         static_cast<char>((wait >> 24) & 0xFF),
                         isc_info_end};
    const char items[] = {isc_info_svc_line};
    std::string buffer(kResultBufferSize, '\0');
    Clock::time_point lastSign = Clock::now();
    std::uint64_t lastProgress = progress ? progress() : 0;
    for (;;) {
        bool spoke = false;
        const auto seeLine = [&](const std::string& line) {
            spoke = true;
            if (onLine) onLine(line);
        };
        isc::Status status[isc::kStatusLength] = {};
        api_.serviceQuery(status, &handle_, nullptr, sizeof send, send, sizeof items, items,
                          static_cast<unsigned short>(buffer.size()), buffer.data());
        api_.check(status);
        if (detail::replySaysFinished(buffer, seeLine)) {
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSign));
            return;
        }
        if (progress) {
            const std::uint64_t figure = progress();
            if (figure != lastProgress) spoke = true;
            lastProgress = figure;
        }
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSign));
        if (spoke)
            lastSign = now;
        else if (now - lastSign >= silenceLimit)
            throw Error(service + messages::kServiceSilentAfter + detail::durationText(silenceLimit) +
                        messages::kServiceSilentEnd);
    }
}

void ServiceAttachment::detach() {
    isc::Status status[isc::kStatusLength] = {};
    api_.serviceDetach(status, &handle_);
    handle_ = isc::SvcHandle{};
    api_.check(status);
}

namespace detail {

bool replySaysFinished(const std::string& reply, const std::function<void(const std::string&)>& onLine) {
    const auto unreadable = [] { return Error(messages::kUnreadableReply); };
    const auto at = [&](std::size_t i) { return i < reply.size() ? reply[i] : isc_info_end; };
    bool recognised = false;
    std::size_t p = 0;
    while (p < reply.size() && reply[p] != isc_info_end) {
        const char tag = reply[p++];
        if (tag == isc_info_truncated || tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
            recognised = true;
            continue;
        }
        if (tag != isc_info_svc_line || reply.size() - p < 2) throw unreadable();
        const std::size_t length = static_cast<unsigned char>(reply[p]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(reply[p + 1])) << 8;
        p += 2;
        if (length > reply.size() - p) throw unreadable();
        if (length > 0 && onLine) onLine(reply.substr(p, length));
        p += length;
        recognised = true;
        if (length == 0 && at(p) != isc_info_data_not_ready && at(p) != isc_info_svc_timeout) return true;
    }
    if (!recognised) throw unreadable();
    return false;
}

std::string durationText(std::chrono::seconds limit) {
    if (limit.count() % 60 == 0) return std::to_string(limit.count() / 60) + messages::kMinutes;
    return std::to_string(limit.count()) + messages::kSeconds;
}

} // namespace detail

} // namespace fbservice

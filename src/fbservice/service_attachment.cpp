/*
 * Runs a Firebird service from attach to detach without letting a library call hang the caller.
 * The expected order is attach, start, waitUntilFinished, detach. Each step lets call() run the
 * library function on the call thread, working on a shared Connection, and then turns the status
 * left there into an Error. waitUntilFinished repeats a short query, has replySaysFinished split
 * each reply into lines, and measures silence from the last line or change of progress. The work
 * on the call thread shares ownership of Connection, so its buffers outlive a request that has
 * given up.
 */
#include "fbservice/service_attachment.h"

#include <algorithm>
#include <iterator>
#include <utility>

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
// Has to stay below 65536, since the query takes the length as an unsigned short.
constexpr std::size_t kResultBufferSize = 16 * 1024;

} // namespace

void ClientApi::check(const isc::Status* status) const {
    if (status[1] == 0) return;
    std::string message;
    // interpret moves this cursor along the vector, one message per turn, so status itself stays
    // put for the code read below.
    const isc::Status* vector = status;
    char line[1024];
    while (interpret(line, sizeof line, &vector) > 0) {
        if (!message.empty()) message += '\n';
        message += detail::fromClientText(line);
    }
    if (message.empty()) message = messages::kFirebirdError + std::to_string(status[1]);
    throw Error(message, static_cast<long>(status[1]));
}

// What the attachment's calls work on: the thread's own, never on a request's stack, as a call
// given up goes on after the request has gone.
struct ServiceAttachment::Connection {
    std::shared_ptr<const ClientLibrary::Loaded> library;
    isc::SvcHandle handle{};
    isc::Status status[isc::kStatusLength] = {};
    // The library gets pointers into these strings, so they live here and must stay unchanged
    // while a call is out.
    std::string name, spb, send, items, reply;
    const ClientApi& api() const { return library->api; }
    bool attached() const { return handle != isc::SvcHandle{}; }
};

namespace {

// A query that returns in time returns within its own wait; what is left of the silence limit
// comes on top.
constexpr std::chrono::seconds kQueryMargin{5};

// The wait stays within the limit but is at least one second: 300 gives 10, 3 gives 3, 0 gives 1.
std::chrono::seconds queryWait(std::chrono::seconds silenceLimit) {
    return std::chrono::seconds(std::clamp<std::chrono::seconds::rep>(silenceLimit.count(), 1, kQueryTimeoutSeconds));
}

} // namespace

ServiceAttachment::ServiceAttachment(std::shared_ptr<const ClientLibrary::Loaded> library, std::chrono::seconds silenceLimit,
                                     const std::atomic<bool>* ending, std::string service)
    : connection_(std::make_shared<Connection>()), silenceLimit_(silenceLimit), service_(std::move(service)),
      calls_(library, ending, queryWait(silenceLimit) + kQueryMargin) {
    connection_->library = std::move(library);
    // Whatever happened, the service is detached: by the thread, once no call is out.
    calls_.cleanUp = [connection = connection_] {
        // Nothing to do when attaching failed or detach() has already cleared the handle.
        if (!connection->attached()) return;
        isc::Status status[isc::kStatusLength] = {};
        connection->api().serviceDetach(status, &connection->handle);  // a failure has nobody left to tell
    };
}

ServiceAttachment::~ServiceAttachment() = default;

void ServiceAttachment::call(const std::function<void(Connection&)>& call, std::chrono::milliseconds limit) {
    const CallThread::Outcome outcome = calls_.run(
        [connection = connection_, call] {
            // An error left by an earlier call must not be taken for this one's.
            std::fill(std::begin(connection->status), std::end(connection->status), isc::Status{});
            call(*connection);
        },
        limit);
    if (outcome == CallThread::Outcome::Returned) return;
    if (outcome == CallThread::Outcome::EndedByTheProgramsEnd)
        throw Error(messages::kServerAbandonedAtTheEnd + service_ + messages::kServerSilentEnd);
    throw Error(messages::kServerSilentBefore + detail::durationText(silenceLimit_) + messages::kServerSilentMiddle +
                service_ + messages::kServerSilentEnd);
}

void ServiceAttachment::attach(const std::string& name, const std::string& spb) {
    const unsigned short nameLength = spb::blockLength(name, messages::kServiceName);
    const unsigned short spbLength = spb::blockLength(spb, messages::kAttachBlock);
    connection_->name = name;
    connection_->spb = spb;
    call(
        [nameLength, spbLength](Connection& c) {
            c.api().serviceAttach(c.status, nameLength, c.name.data(), &c.handle, spbLength, c.spb.data());
            // A failed attach leaves no handle, so the clean-up will not detach something that was
            // never attached.
            if (c.status[1] != 0) c.handle = isc::SvcHandle{};
        },
        silenceLimit_);
    connection_->api().check(connection_->status);
}

void ServiceAttachment::start(const std::string& spb) {
    const unsigned short spbLength = spb::blockLength(spb, messages::kStartBlock);
    connection_->spb = spb;
    call([spbLength](Connection& c) { c.api().serviceStart(c.status, &c.handle, nullptr, spbLength, c.spb.data()); },
         silenceLimit_);
    connection_->api().check(connection_->status);
}

void ServiceAttachment::waitUntilFinished(const std::function<void(const std::string&)>& onLine,
                                          const std::function<std::uint64_t()>& progress,
                                          std::chrono::milliseconds& longest) {
    using Clock = std::chrono::steady_clock;
    const std::uint32_t wait = static_cast<std::uint32_t>(queryWait(silenceLimit_).count());
    // One timeout item: its tag, the length 4 in two bytes, then the seconds low byte first, so 10
    // becomes 10, 0, 0, 0.
    connection_->send = {isc_info_svc_timeout,
                         4,
                         0,
                         static_cast<char>(wait & 0xFF),
                         static_cast<char>((wait >> 8) & 0xFF),
                         static_cast<char>((wait >> 16) & 0xFF),
                         static_cast<char>((wait >> 24) & 0xFF),
                         isc_info_end};
    connection_->items = {isc_info_svc_line};
    connection_->reply.assign(kResultBufferSize, '\0');
    Clock::time_point lastSign = Clock::now();
    // The starting figure is only a baseline; a file that already has a size is not a sign of
    // life.
    std::uint64_t lastProgress = progress ? progress() : 0;
    for (;;) {
        bool spoke = false;
        const auto seeLine = [&](const std::string& line) {
            spoke = true;
            if (onLine) onLine(line);
        };
        // A query may take its own wait; a server that does not answer it is given up once the
        // silence limit, counted from the last sign, is past as well.
        const auto left = std::max(Clock::duration::zero(), silenceLimit_ - (Clock::now() - lastSign));
        // With a 300-second limit and the last sign 100 seconds ago, the call gets 200 + 10 + 5 =
        // 215 seconds.
        call(
            [](Connection& c) {
                c.api().serviceQuery(c.status, &c.handle, nullptr, static_cast<unsigned short>(c.send.size()), c.send.data(),
                                     static_cast<unsigned short>(c.items.size()), c.items.data(),
                                     static_cast<unsigned short>(c.reply.size()), c.reply.data());
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(left) + queryWait(silenceLimit_) + kQueryMargin);
        connection_->api().check(connection_->status);
        if (detail::replySaysFinished(connection_->reply, seeLine)) {
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSign));
            return;
        }
        if (progress) {
            const std::uint64_t figure = progress();
            // Any change counts, so a figure that shrinks is a sign of life as well.
            if (figure != lastProgress) spoke = true;
            lastProgress = figure;
        }
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSign));
        // Tested after each query: with a 300-second limit and 10-second waits, about thirty
        // silent queries in a row end the request.
        if (spoke)
            lastSign = now;
        else if (now - lastSign >= silenceLimit_)
            throw Error(service_ + messages::kServiceSilentAfter + detail::durationText(silenceLimit_) +
                        messages::kServiceSilentEnd);
    }
}

void ServiceAttachment::detach() {
    call([](Connection& c) {
        c.api().serviceDetach(c.status, &c.handle);
        // Cleared even when the library reports a failure, so the clean-up does not detach a
        // second time.
        c.handle = isc::SvcHandle{};
    },
         silenceLimit_);
    connection_->api().check(connection_->status);
}

namespace detail {

// Walks the items until isc_info_end or the end of the buffer. The bytes 62, 2, 0, 'o', 'k', 1
// hand over "ok" and return false; 62, 0, 0, 1 returns true; 62, 0, 0, 64, 1 returns false, as the
// service is merely still quiet.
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
        // unsigned char keeps a length byte above 127 from turning negative: 0x2C, 0x01 gives 300.
        const std::size_t length = static_cast<unsigned char>(reply[p]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(reply[p + 1])) << 8;
        p += 2;
        if (length > reply.size() - p) throw unreadable();
        if (length > 0 && onLine) onLine(reply.substr(p, length));
        p += length;
        recognised = true;
        if (length == 0 && at(p) != isc_info_data_not_ready && at(p) != isc_info_svc_timeout) return true;
    }
    // A reply that is empty or begins with isc_info_end says nothing about the service, so it is
    // refused instead of being queried past.
    if (!recognised) throw unreadable();
    return false;
}

// Minutes are used only when nothing is lost: 120 gives 2분, while 150 stays 150초.
std::string durationText(std::chrono::seconds limit) {
    if (limit.count() % 60 == 0) return std::to_string(limit.count() / 60) + messages::kMinutes;
    return std::to_string(limit.count()) + messages::kSeconds;
}

} // namespace detail

} // namespace fbservice

#pragma once
// Sends the reports to the monitoring service from a thread of its own, one after another in the
// order given, so that no run, restore or close ever waits on the network: each report is tried
// up to kTries times with growing pauses between, until the service takes it (an answer of 2xx),
// and dropped after the last try, or at once when the service refuses it for good (another 4xx).
// A report the service took is never sent again. The user's test goes beside the queue, tried once.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace report {

// How one report ended.
struct Delivery {
    bool delivered = false;
    int tries = 0;
    int status = 0;      // the last answer's HTTP status; 0 when none came
    std::string reason;  // why it was not delivered (short, Korean or "HTTP 500")
};

inline constexpr int kTries = 5;

class Sender {
public:
    using Transport = std::function<platform::HttpAnswer(const platform::HttpRequest&, const std::atomic<bool>& abort)>;
    using Ended = std::function<void(const Delivery&)>;

    // pauses: before the 2nd, 3rd, ... try (the last one serves the tries past the list).
    explicit Sender(Transport transport = platform::httpSend,
                    std::vector<std::chrono::milliseconds> pauses = {std::chrono::seconds(5), std::chrono::seconds(30),
                                                                     std::chrono::seconds(120), std::chrono::seconds(300)});
    // stop() with its grace.
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Queued behind the reports before it; `ended`, when given, is told on the sender's thread how
    // it ended. Nothing once stop() has been called.
    void send(platform::HttpRequest request, Ended ended);
    // One try at once, beside the queue (the user's test, who waits to hear). False, and nothing
    // sent, while another test is out or once stopped.
    bool sendOnce(platform::HttpRequest request, Ended ended);
    // The program ends: no new try and no pause; the try under way gets `grace` to end, then is
    // given up. Returns within about grace and a fifth of a second whatever the network does.
    // From its call no `ended` is told (the program has no one left to tell). Once.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(800)) noexcept;

    // The pauses from now on (tests shorten them).
    void setPauses(std::vector<std::chrono::milliseconds> pauses);
    // Whether nothing waits or is under way (tests).
    bool idle() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Whether an answer's status means the service took the report, and whether a failed one is worth
// another try (no answer, a timeout, 408, 429 or a server's error 5xx).
bool taken(int status);
bool worthRetrying(const platform::HttpAnswer& answer);

} // namespace report

#pragma once
// What the program tells the monitoring service, and when: a run's start once it has passed its
// gates, its end (the address itself or "/fail"), paired with its start by the run's id, a trial
// restore's result, and the user's test. Used on the window's thread; the sending is the Sender's,
// and how each report ended comes back to the window's thread. Without an address nothing is sent.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shell.h"
#include "platform/clock.h"
#include "report/report.h"
#include "report/sender.h"

namespace report {

// How the last report ended, as the tray's tool tip tells it.
struct Outcome {
    platform::LocalTime time{};  // when it ended
    bool delivered = false;
    std::string reason;  // why not
};

class Reporter {
public:
    Reporter(Shell& shell, platform::Clock& clock);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // The address the reports go to, as kept (empty, or one parseAddress refuses: none). Reports
    // already queued go where they were meant to.
    void setAddress(const std::string& url);
    bool active() const { return address_.has_value(); }
    // The address as it may be shown: its host, the rest masked; empty for none.
    std::string shownAddress() const;

    // A run passed its gates: its start, under a new run id.
    void runStarted();
    // It ended: a good run's text or a failure's (report::goodRunText, failureText).
    void runEnded(bool succeeded, const std::string& text);
    // A trial restore ended, with its text.
    void trialEnded(bool passed, const std::string& text);
    // The user's test: one try at once; `done` on the window's thread with how it went. False (and
    // nothing sent) without an address or while another test is out.
    bool test(std::function<void(const Delivery&)> done);

    // Every report's end but the test's, on the window's thread.
    std::function<void(const Outcome&)> onEnded;

    // The program ends: what waits is dropped, the report under way given up within about a second.
    void stop() noexcept;

    // Each step of a try (the lookup, the connection, the sending, the answer); tests shorten it.
    std::chrono::seconds timeout{10};
    Sender& sender() { return sender_; }

private:
    void send(Event event, const std::string& text);
    Sender::Ended toWindow(std::function<void(const Delivery&)> then);

    Shell& shell_;
    platform::Clock& clock_;
    std::optional<Address> address_;
    std::string runId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the window's tasks look at it first
    Sender sender_;
};

} // namespace report

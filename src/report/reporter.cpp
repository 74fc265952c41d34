#include "report/reporter.h"

#include <utility>

#include "core/texts.h"

namespace report {

Reporter::Reporter(Shell& shell, platform::Clock& clock) : shell_(shell), clock_(clock) {}

void Reporter::setAddress(const std::string& url) { address_ = parseAddress(url); }

std::string Reporter::shownAddress() const { return address_ ? shown(address_->url) : std::string(); }

Sender::Ended Reporter::toWindow(std::function<void(const Delivery&)> then) {
    // Told on the sender's thread: the rest on the window's, unless the reporter has gone by then.
    return [this, alive = std::weak_ptr<bool>(alive_), then = std::move(then)](const Delivery& d) {
        shell_.post([this, alive, then, d] {
            if (alive.expired()) return;
            then(d);
        });
    };
}

void Reporter::send(Event event, const std::string& text) {
    if (!address_) return;
    const auto request = requestFor(*address_, event, runId_, text);
    if (!request) return;
    platform::HttpRequest http;
    http.method = request->method;
    http.url = request->url;
    http.body = request->body;
    http.timeout = timeout;
    sender_.send(std::move(http), toWindow([this](const Delivery& d) {
        if (!onEnded) return;
        Outcome o;
        try {
            o.time = clock_.now();
        } catch (...) {
        }
        o.delivered = d.delivered;
        o.reason = d.reason;
        onEnded(o);
    }));
}

void Reporter::runStarted() {
    runId_ = newRunId();
    send(Event::Start, {});
}

void Reporter::runEnded(bool succeeded, const std::string& text) {
    // A start the reporter did not see (an address set during the run) pairs with nothing.
    if (runId_.empty()) runId_ = newRunId();
    send(succeeded ? Event::Success : Event::Failure, text);
    runId_.clear();
}

void Reporter::trialEnded(bool passed, const std::string& text) {
    // A report of its own, not paired with a run's start.
    const std::string runs = std::exchange(runId_, newRunId());
    send(passed ? Event::Success : Event::Failure, text);
    runId_ = runs;
}

bool Reporter::test(std::function<void(const Delivery&)> done) {
    if (!address_) return false;
    const auto request = requestFor(*address_, Event::Test, newRunId(), texts::kReportTestText);
    if (!request) return false;
    platform::HttpRequest http;
    http.method = request->method;
    http.url = request->url;
    http.body = request->body;
    http.timeout = timeout;
    return sender_.sendOnce(std::move(http), toWindow(std::move(done)));
}

void Reporter::stop() noexcept {
    sender_.stop();
    alive_.reset();
}

} // namespace report

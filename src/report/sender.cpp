#include "report/sender.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace report {

struct Sender::State {
    Transport transport;
    std::vector<std::chrono::milliseconds> pauses;

    std::mutex mutex;
    std::condition_variable wake;     // a report queued, or the end
    std::condition_variable changed;  // a report ended, or a thread
    struct Item {
        platform::HttpRequest request;
        Ended ended;
    };
    std::deque<Item> queue;
    bool stopping = false;
    bool busy = false;     // the queue's report under way
    bool testOut = false;  // the user's test under way
    int threads = 0;       // threads that have not ended yet
    std::atomic<bool> abort{false};

    // No one is told once stop() has been called: the teller holds this while it tells, and stop()
    // takes it before it returns.
    std::mutex tellMutex;

    void tell(const Ended& ended, const Delivery& d) {
        std::lock_guard<std::mutex> lock(tellMutex);
        {
            std::lock_guard<std::mutex> state(mutex);
            if (stopping) return;
        }
        if (!ended) return;
        try {
            ended(d);
        } catch (...) {
            // The listener's own failure; the next report still goes.
        }
    }

    // Up to `tries` tries, pausing between them unless the end has come.
    Delivery deliver(const platform::HttpRequest& request, int tries) {
        Delivery d;
        for (int n = 1; n <= tries; ++n) {
            if (n > 1) {
                std::unique_lock<std::mutex> lock(mutex);
                const auto pause = pauses.empty() ? std::chrono::milliseconds(0)
                                                  : pauses[std::min(static_cast<std::size_t>(n - 2), pauses.size() - 1)];
                if (wake.wait_for(lock, pause, [this] { return stopping; })) break;
            }
            const platform::HttpAnswer answer = transport(request, abort);
            d.tries = n;
            d.status = answer.status;
            if (taken(answer.status)) {
                d.delivered = true;
                d.reason.clear();
                break;
            }
            d.reason = answer.failure.empty() ? "HTTP " + std::to_string(answer.status) : answer.failure;
            if (answer.aborted || !worthRetrying(answer)) break;
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
        }
        return d;
    }

    void loop() {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping) break;
                item = std::move(queue.front());
                queue.pop_front();
                busy = true;
            }
            const Delivery d = deliver(item.request, kTries);
            tell(item.ended, d);
            std::lock_guard<std::mutex> lock(mutex);
            busy = false;
            changed.notify_all();
        }
        ended();
    }

    void ended() {
        std::lock_guard<std::mutex> lock(mutex);
        --threads;
        changed.notify_all();
    }
};

Sender::Sender(Transport transport, std::vector<std::chrono::milliseconds> pauses) : state_(std::make_shared<State>()) {
    state_->transport = std::move(transport);
    state_->pauses = std::move(pauses);
    state_->threads = 1;
    // The thread keeps the state alive: when it outlasts the sender (a transport that does not give
    // up at once), it ends on its own, told nothing.
    std::thread([s = state_] { s->loop(); }).detach();
}

Sender::~Sender() { stop(); }

void Sender::send(platform::HttpRequest request, Ended ended) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping) return;
        state_->queue.push_back({std::move(request), std::move(ended)});
    }
    state_->wake.notify_all();
}

bool Sender::sendOnce(platform::HttpRequest request, Ended ended) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping || state_->testOut) return false;
        state_->testOut = true;
        ++state_->threads;
    }
    try {
        std::thread([s = state_, request = std::move(request), ended = std::move(ended)] {
            const Delivery d = s->deliver(request, 1);
            s->tell(ended, d);
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->testOut = false;
            }
            s->ended();
        }).detach();
    } catch (...) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->testOut = false;
        --state_->threads;
        return false;
    }
    return true;
}

void Sender::stop(std::chrono::milliseconds grace) noexcept {
    State& s = *state_;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.stopping) return;
        s.stopping = true;
        s.queue.clear();  // what waits is dropped
        s.wake.notify_all();
        // The try under way may still end well.
        s.changed.wait_for(lock, grace, [&s] { return !s.busy && !s.testOut; });
        s.abort = true;
        s.changed.wait_for(lock, std::chrono::milliseconds(200), [&s] { return s.threads == 0; });
    }
    // A teller under way has finished telling; no other tells from here.
    const std::lock_guard<std::mutex> lock(s.tellMutex);
}

void Sender::setPauses(std::vector<std::chrono::milliseconds> pauses) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pauses = std::move(pauses);
}

bool Sender::idle() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queue.empty() && !state_->busy && !state_->testOut;
}

bool taken(int status) { return status >= 200 && status < 300; }

bool worthRetrying(const platform::HttpAnswer& answer) {
    if (answer.aborted) return false;
    const int s = answer.status;
    return s == 0 || s == 408 || s == 429 || s >= 500;
}

} // namespace report

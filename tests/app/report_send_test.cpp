// The reports' sender against a stand-in service on 127.0.0.1, through the system's HTTP library:
// tries until the service takes a report, with pauses between, up to five; refused for good at
// once; never sent again once taken; in order; and the program's end waits for no service.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "report/sender.h"
#include "support/support.h"

namespace {

using SendClock = std::chrono::steady_clock;

platform::HttpRequest post(const std::string& url, const std::string& body = "x") {
    platform::HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.timeout = std::chrono::seconds(1);
    return r;
}

// What the sender told, as it told it.
struct Told {
    std::mutex mutex;
    std::vector<report::Delivery> deliveries;
    report::Sender::Ended ended() {
        return [this](const report::Delivery& d) {
            std::lock_guard<std::mutex> lock(mutex);
            deliveries.push_back(d);
        };
    }
    std::vector<report::Delivery> waitFor(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = SendClock::now() + limit;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (deliveries.size() >= n || SendClock::now() > end) return deliveries;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

TEST(ReportSender, TriesUntilTheServiceTakesItUpToFiveTimesAndRefusedForGoodAtOnce) {
    const struct {
        const char* mode;
        bool delivered;
        int tries;
        const char* reason;
    } cases[] = {
        {"ok", true, 1, ""},
        {"fail 2", true, 3, ""},                       // 500, 500, then 200
        {"drop 2", true, 3, ""},                       // down for the first tries
        {"fail 9", false, 5, "HTTP 500"},              // still failing at the last try
        {"status 404", false, 1, "HTTP 404"},          // a check that is not there: no use trying again
        {"hang", false, 5, "응답 시간 초과"},           // accepts and never answers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::ReportServer server;
        server.setMode(c.mode);
        report::Sender sender(platform::httpSend, {std::chrono::milliseconds(20), std::chrono::milliseconds(40)});
        Told told;
        sender.send(post(server.url("/ping/abc")), told.ended());
        const auto d = told.waitFor(1);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].delivered, c.delivered);
        EXPECT_EQ(d[0].tries, c.tries);
        EXPECT_EQ(d[0].reason, c.reason);
        // Each try reached the service once, and one taken is never sent again.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(c.tries));
        EXPECT_TRUE(sender.idle());
    }
}

TEST(ReportSender, AServiceThatIsGoneIsTriedFiveTimesAndReportsGoInOrder) {
    std::string gone;
    {
        testsupport::ReportServer ended;
        gone = ended.url("/gone");
    }
    testsupport::ReportServer server;
    report::Sender sender(platform::httpSend, {std::chrono::milliseconds(10)});
    Told told;
    sender.send(post(gone), told.ended());
    for (int i = 1; i <= 3; ++i) sender.send(post(server.url("/ping/" + std::to_string(i))), told.ended());
    const auto d = told.waitFor(4);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_FALSE(d[0].delivered);
    EXPECT_EQ(d[0].tries, 5);
    EXPECT_EQ(d[0].reason, "서버에 연결할 수 없음");
    const auto got = server.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)].path, "/ping/" + std::to_string(i + 1));
}

TEST(ReportSender, TheProgramsEndWaitsForNoServiceAndHearsNothingAfter) {
    testsupport::ReportServer server;
    server.setMode("hang");
    Told told;
    {
        report::Sender sender(platform::httpSend, {std::chrono::milliseconds(10)});
        auto slow = post(server.url("/hang"));
        slow.timeout = std::chrono::seconds(60);
        sender.send(slow, told.ended());
        sender.send(post(server.url("/next")), told.ended());
        server.waitFor(1);
        const SendClock::time_point start = SendClock::now();
        sender.stop();
        EXPECT_LT(SendClock::now() - start, std::chrono::milliseconds(1500));
        sender.send(post(server.url("/after")), told.ended());  // nothing once stopped
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::lock_guard<std::mutex> lock(told.mutex);
    EXPECT_TRUE(told.deliveries.empty());
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/hang");
}

TEST(ReportSender, TheUsersTestGoesBesideTheQueueOnceAndOneAtATime) {
    testsupport::ReportServer slowServer;
    slowServer.setMode("hang");
    testsupport::ReportServer server;
    report::Sender sender(platform::httpSend, {std::chrono::milliseconds(10)});
    Told queued, tested;
    auto slow = post(slowServer.url("/hang"));
    slow.timeout = std::chrono::seconds(3);
    sender.send(slow, queued.ended());
    slowServer.waitFor(1);
    ASSERT_TRUE(sender.sendOnce(post(server.url("/ping/abc/log"), "시험"), tested.ended()));
    const auto d = tested.waitFor(1, std::chrono::seconds(10));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].delivered);
    EXPECT_EQ(d[0].tries, 1);
    EXPECT_TRUE(queued.deliveries.empty()) << "the test waited behind the queue";

    // A test that fails is not tried again; a second one while one is out is refused.
    server.setMode("status 500");
    ASSERT_TRUE(sender.sendOnce(post(server.url("/ping/abc/log")), tested.ended()));
    EXPECT_FALSE(sender.sendOnce(post(server.url("/ping/abc/log")), tested.ended()));
    const auto d2 = tested.waitFor(2, std::chrono::seconds(10));
    ASSERT_EQ(d2.size(), 2u);
    EXPECT_FALSE(d2[1].delivered);
    EXPECT_EQ(d2[1].reason, "HTTP 500");
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace

// One exchange with a monitoring service through the system's HTTP library (libcurl; WinHTTP under
// Wine), against a stand-in server on 127.0.0.1: the request arrives as sent, the answer's status
// comes back; HTTPS is verified (an authority nobody trusts, or a name the certificate does not
// carry, gets no request through); and a server that stops answering or refuses is told apart,
// each within its time, and given up at once when asked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/http.h"
#include "support/support.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

platform::HttpRequest post(const std::string& url, const std::string& body) {
    platform::HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.timeout = seconds(3);
    return r;
}

TEST(Http, ARequestArrivesAsSentAndItsAnswersStatusComesBack) {
    testsupport::ReportServer server;
    const std::atomic<bool> never{false};
    const std::string text = "백업 파일: 2612181430 vorundb.zip (12.3 MB)\n걸린 시간: 7초";
    auto answer = platform::httpSend(post(server.url("/ping/abc/fail?rid=1f"), text), never);
    EXPECT_EQ(answer.status, 200) << answer.failure;
    EXPECT_EQ(answer.failure, "");

    platform::HttpRequest get;
    get.method = "GET";
    get.url = server.url("/api/push/Tok?status=up&msg=%EB%B0%B1%EC%97%85");
    server.setMode("status 404");
    answer = platform::httpSend(get, never);
    EXPECT_EQ(answer.status, 404);

    const auto got = server.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/ping/abc/fail?rid=1f");
    EXPECT_EQ(got[0].body, text);  // the Korean text, UTF-8, whole
    EXPECT_EQ(got[1].method, "GET");
    EXPECT_EQ(got[1].path, "/api/push/Tok?status=up&msg=%EB%B0%B1%EC%97%85");
    EXPECT_EQ(got[1].body, "");
}

// The certificate's failure, as the library tells it: on its own, or (some WinHTTPs) as the secure
// connection's.
bool certificateRefused(const platform::HttpAnswer& a) {
    return a.status == 0 && (a.failure == "서버 인증서를 확인할 수 없음" || a.failure == "서버와 보안 연결을 맺을 수 없음");
}

// (Each case in a process of its own: a system keeps what it trusts for the process's life.)
TEST(Http, HttpsToAnAuthorityNobodyTrustsNeverReachesTheServer) {
    testsupport::ReportServer server(true);
    const std::atomic<bool> never{false};
    const auto answer = platform::httpSend(post(server.url("/untrusted"), "x"), never);
    EXPECT_TRUE(certificateRefused(answer)) << answer.status << " " << answer.failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(server.requests().empty());
}

TEST(Http, HttpsGoesThroughToACertificateTheSystemTrustsForThatNameAlone) {
    testsupport::ReportServer server(true);
    const testsupport::TrustTestAuthority trusted(server);
    const std::atomic<bool> never{false};
    auto request = post(server.url("/trusted"), "한글 본문");
    request.testTrust = server.authorityPem();
    auto answer = platform::httpSend(request, never);
    EXPECT_EQ(answer.status, 200) << answer.failure;

    // The certificate names localhost alone; the same server by its address is not the server it
    // vouches for.
    auto otherName = post(server.url("/other-name", "127.0.0.1"), "x");
    otherName.testTrust = server.authorityPem();
    answer = platform::httpSend(otherName, never);
    EXPECT_TRUE(certificateRefused(answer)) << answer.status << " " << answer.failure;

    const auto got = server.waitFor(1, seconds(2));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/trusted");
    EXPECT_EQ(got[0].body, "한글 본문");
}

TEST(Http, AServerThatNeverAnswersTimesOutAndOneGoneRefuses) {
    testsupport::ReportServer server;
    server.setMode("hang");
    const std::atomic<bool> never{false};
    auto request = post(server.url("/hang"), "x");
    request.timeout = seconds(2);
    Clock::time_point start = Clock::now();
    auto answer = platform::httpSend(request, never);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.failure, "응답 시간 초과");
    EXPECT_GE(Clock::now() - start, milliseconds(1500));
    EXPECT_LT(Clock::now() - start, seconds(10));

    // A port nobody listens on: the one the server had, once it has ended.
    std::string gone;
    {
        testsupport::ReportServer ended;
        gone = ended.url("/gone");
    }
    std::this_thread::sleep_for(milliseconds(300));
    start = Clock::now();
    answer = platform::httpSend(post(gone, "x"), never);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.failure, "서버에 연결할 수 없음");
    EXPECT_LT(Clock::now() - start, seconds(5));

    answer = platform::httpSend(post("https://", "x"), never);
    EXPECT_EQ(answer.status, 0);
    EXPECT_NE(answer.failure, "");
}

TEST(Http, AnExchangeIsGivenUpAtOnceWhenAsked) {
    testsupport::ReportServer server;
    server.setMode("hang");
    std::atomic<bool> abort{false};
    auto request = post(server.url("/hang"), "x");
    request.timeout = seconds(60);
    std::thread asker([&] {
        server.waitFor(1);
        abort = true;
    });
    const Clock::time_point start = Clock::now();
    const auto answer = platform::httpSend(request, abort);
    const auto took = Clock::now() - start;
    asker.join();
    EXPECT_TRUE(answer.aborted);
    EXPECT_EQ(answer.status, 0);
    // The request's arrival, then at most about a second.
    EXPECT_LT(took, seconds(8));
}

} // namespace

// Reports to a monitoring service: the address recognised (Healthchecks, an Uptime Kuma push
// monitor) or refused, what each event asks of the service, and how the address is shown.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report/report.h"

namespace {

using report::Event;
using report::Service;

// The tests hand literal text to the report functions and compare what comes back character for
// character, with no server involved. An address typed by the user goes through parseAddress,
// which gives a service and a tidied URL or nothing; requestFor joins that result with an event, a
// run id and a message into a method, a URL and a body. The later tests cover the texts people
// read: the address as shown, the run ids, and the wording of good and failed runs. Each test
// makes its own input, so they share no state and need no order.
TEST(ReportAddress, RecognisedOrRefused) {
    const struct {
        const char* text;
        // Without a value the address must be refused, and the url beside it is then not compared.
        std::optional<Service> service;
        const char* url;  // as kept
    } cases[] = {
        {"https://hc-ping.com/5bf66975-d4c7-4bf5-bcc8-b8d8a82ea278", Service::Healthchecks,
         "https://hc-ping.com/5bf66975-d4c7-4bf5-bcc8-b8d8a82ea278"},
        {"  https://hc-ping.com/5bf66975-d4c7-4bf5-bcc8-b8d8a82ea278/ \r\n", Service::Healthchecks,
         "https://hc-ping.com/5bf66975-d4c7-4bf5-bcc8-b8d8a82ea278"},
        {"http://192.168.0.10:8000/ping/abc", Service::Healthchecks, "http://192.168.0.10:8000/ping/abc"},  // self-hosted
        {"https://hc-ping.com/key/backup-shop-1", Service::Healthchecks, "https://hc-ping.com/key/backup-shop-1"},  // a slug
        {"HTTPS://HC-PING.COM/abc", Service::Healthchecks, "HTTPS://HC-PING.COM/abc"},
        {"https://kuma.example.kr/api/push/Ab3xYz9?status=up&msg=OK&ping=", Service::UptimeKuma,
         "https://kuma.example.kr/api/push/Ab3xYz9"},  // as the monitor's page shows it
        {"https://kuma.example.kr/api/push/", std::nullopt, ""},  // no token
        {"https://kuma.example.kr/api/push", std::nullopt, ""},
        {"https://hc-ping.com/", std::nullopt, ""},             // no check
        {"https://hc-ping.com", std::nullopt, ""},
        {"ftp://hc-ping.com/abc", std::nullopt, ""},
        {"hc-ping.com/abc", std::nullopt, ""},
        {"https:///abc", std::nullopt, ""},
        {"https://hc-ping.com/a b", std::nullopt, ""},
        {"https://hc-ping.com/abc#part", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto a = report::parseAddress(c.text);
        // The assertion ends the test on a mismatch, so past the continue both optionals hold a
        // value and *c.service may be read.
        ASSERT_EQ(a.has_value(), c.service.has_value()) << c.text;
        if (!a) continue;
        EXPECT_EQ(a->service, *c.service) << c.text;
        EXPECT_EQ(a->url, c.url) << c.text;
    }
}

TEST(ReportRequest, HealthchecksPairsStartAndEndByTheRunsId) {
    const auto a = *report::parseAddress("https://hc-ping.com/5bf66975");
    // The same id goes into all three requests; it is what ties an end to its start.
    const std::string rid = "0f2c7e9a-1b3d-4c5e-8f70-123456789abc";
    const auto start = report::requestFor(a, Event::Start, rid, "");
    const auto good = report::requestFor(a, Event::Success, rid, "2612181430 vorundb.zip, 12.3 MB");
    const auto bad = report::requestFor(a, Event::Failure, rid, "C: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다.");
    ASSERT_TRUE(start && good && bad);
    // The event sits in the path and the run id in the query: /start, /fail, or no ending at all
    // for a success.
    EXPECT_EQ(start->url, "https://hc-ping.com/5bf66975/start?rid=" + rid);
    EXPECT_EQ(good->url, "https://hc-ping.com/5bf66975?rid=" + rid);
    EXPECT_EQ(bad->url, "https://hc-ping.com/5bf66975/fail?rid=" + rid);
    for (const auto* r : {&*start, &*good, &*bad}) EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(good->body, "2612181430 vorundb.zip, 12.3 MB");
    EXPECT_EQ(bad->body, "C: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다.");  // the Korean text, UTF-8, whole

    // An address with a query of its own keeps it, the path's end before it.
    const auto q = *report::parseAddress("https://hc.example.kr/ping/abc?create=1");
    // Here the id is joined with & because the address already brought its own question mark.
    EXPECT_EQ(report::requestFor(q, Event::Failure, rid, "")->url, "https://hc.example.kr/ping/abc/fail?create=1&rid=" + rid);
}

TEST(ReportRequest, UptimeKumaUpOrDownWithTheFirstLineAndNoStart) {
    const auto a = *report::parseAddress("https://kuma.example.kr/api/push/Ab3xYz9?status=up&msg=OK&ping=");
    // Without a value there is no request to make, so a start goes unreported to this service.
    EXPECT_FALSE(report::requestFor(a, Event::Start, "rid", "").has_value());
    const auto up = report::requestFor(a, Event::Success, "rid", "백업 완료 12 MB\nsecond line");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->method, "GET");
    // The message stops at the line break and is percent-encoded byte by byte in UTF-8: 백 is EB B0
    // B1, hence %EB%B0%B1, and a space is %20. The status and msg pasted with the address were
    // dropped by parseAddress, so neither appears twice.
    EXPECT_EQ(up->url, "https://kuma.example.kr/api/push/Ab3xYz9?status=up&msg=%EB%B0%B1%EC%97%85%20%EC%99%84%EB%A3%8C%2012%20MB");
    EXPECT_EQ(up->body, "");
    const auto down = report::requestFor(a, Event::Failure, "rid", "a&b=c");
    // Left bare, the & would end msg after "a" and start a parameter named b.
    EXPECT_EQ(down->url, "https://kuma.example.kr/api/push/Ab3xYz9?status=down&msg=a%26b%3Dc");

    // A long message is cut between characters, never inside one.
    const std::string longText(300, 'x');
    // The limit counts characters, not bytes: 가 is the last that fits, though it takes three
    // bytes, and 나 falls away.
    const std::string korean = std::string(report::kUptimeKumaMessageChars - 1, 'x') + "가나";
    EXPECT_EQ(report::requestFor(a, Event::Success, "", longText)->url.size(),
              std::string("https://kuma.example.kr/api/push/Ab3xYz9?status=up&msg=").size() + report::kUptimeKumaMessageChars);
    // 15 is the length of "?status=up&msg=". Skipping that and the x's, one short of the limit,
    // leaves the encoded 가 alone.
    EXPECT_EQ(report::requestFor(a, Event::Success, "", korean)->url.substr(a.url.size() + 15 + report::kUptimeKumaMessageChars - 1),
              "%EA%B0%80");
}

TEST(ReportAddress, ShownWithItsHostAloneAndRunIdsAreFreshUuids) {
    // The path carries the check's id or the push token, so an ellipsis takes its place; scheme,
    // host and port stay.
    EXPECT_EQ(report::shown("https://hc-ping.com/5bf66975-d4c7-4bf5-bcc8-b8d8a82ea278"), "https://hc-ping.com/…");
    EXPECT_EQ(report::shown("https://kuma.example.kr:3001/api/push/Ab3xYz9"), "https://kuma.example.kr:3001/…");
    EXPECT_EQ(report::shown(""), "");
    // Text with no host to pick out is hidden whole rather than echoed.
    EXPECT_EQ(report::shown("not an address with secret"), "…");

    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        const std::string id = report::newRunId();
        ASSERT_EQ(id.size(), 36u) << id;
        for (std::size_t k = 0; k < id.size(); ++k) {
            // The hyphens cut the 36 characters into groups of 8, 4, 4, 4 and 12.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(id[k], '-') << id;
            else
                EXPECT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
        }
        EXPECT_EQ(id[14], '4') << id;                                  // version 4
        // The variant fixes this digit's two top bits at 10, which leaves 8, 9, a and b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;  // variant 1
        ids.insert(id);
    }
    // A set drops duplicates, so a full count means that no id came twice.
    EXPECT_EQ(ids.size(), 100u);
}

} // namespace

namespace {

TEST(ReportText, AGoodRunsLinesAndAFailuresOwnTextWithoutThePlacesOfTheShop) {
    // 12900000 / 1048576 is 12.30, shown as 12.3 MB, and 65 seconds become 1 minute 5. The last
    // argument has three states: copied, not copied, and no value, which leaves the line out.
    EXPECT_EQ(report::goodRunText("2612181430 vorundb.zip", 12900000, 65, true),
              "백업 파일: 2612181430 vorundb.zip (12.3 MB)\n걸린 시간: 1분 5초\n두 번째 위치: 복사됨");
    EXPECT_EQ(report::goodRunText("2612181430 vorundb.zip", 900, 7, false),
              "백업 파일: 2612181430 vorundb.zip (900 B)\n걸린 시간: 7초\n두 번째 위치: 복사하지 못함");
    EXPECT_EQ(report::goodRunText("2612181430 deliver_center.zip", 900, 7, std::nullopt),
              "백업 파일: 2612181430 deliver_center.zip (900 B)\n걸린 시간: 7초");

    // The database's full path stands before its folder: were the folder replaced first, the
    // file's name would remain behind the ellipsis. The first message below matches in spite of
    // its capitals and forward slashes.
    const std::vector<std::string> hidden = {"c:\\vorun\\vorundb.fdb", "c:\\vorun\\", "192.168.0.7"};
    EXPECT_EQ(report::failureText("I/O error during \"open\" operation for file \"C:/VORUN/VORUNDB.FDB\"", hidden),
              "I/O error during \"open\" operation for file \"…\"");
    EXPECT_EQ(report::failureText("Unable to complete network request to host \"192.168.0.7\".", hidden),
              "Unable to complete network request to host \"…\".");
    EXPECT_EQ(report::failureText("C: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 465 MB, 남은 공간: 300 MB", hidden),
              "C: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 465 MB, 남은 공간: 300 MB");
    // Only the listed part is replaced, so what follows the folder stays readable.
    EXPECT_EQ(report::failureText("폴더가 없습니다: c:\\vorun\\copies\\", hidden), "폴더가 없습니다: …copies\\");
}

} // namespace

// A server that stops answering in the middle of a request, as a frozen server or a pulled cable
// leaves it (a relay that forwards nothing either way and keeps the connection open): the request
// ends within its silence limit (shortened here) with a text that says so, whether its attach or a
// query of the service's output waits; the same client library serves the next request once the
// server answers again; and once the program's end is asked, an overdue call is given up at once.
// The real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "fbservice/fbservice.h"
#include "platform/terminal.h"
#include "support/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

class UnansweredServer : public ::testing::Test {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        if (!testsupport::serverListening()) GTEST_SKIP() << "no Firebird server listens on 127.0.0.1:3050 (scripts/test starts one)";
        password = fbservice::servicePasswordFromEnvironment();
        ASSERT_FALSE(password.empty()) << "ISC_PASSWORD must hold the server's SYSDBA password";
        testsupport::createDatabase(native("shop.fdb"), 2000, true);
    }
    std::string native(const std::string& name) const { return drives.drive('c') + "/" + name; }

    void configure(fbservice::ServiceRequest& r, seconds limit) {
        r.clientLibrary = &library;
        r.protocol = fbservice::Protocol::TcpIp;
        r.host = relay.host();
        r.user = "sysdba";
        r.password = password;
        r.silenceLimit = limit;
    }
    void backup(const std::string& file, seconds limit = fbservice::kServiceSilenceLimit) {
        fbservice::BackupRequest b;
        configure(b, limit);
        b.database = native("shop.fdb");
        b.backupFile = native(file);
        b.run();
    }
    void restore(const std::string& file, const std::string& database, seconds limit = fbservice::kServiceSilenceLimit) {
        fbservice::RestoreRequest r;
        configure(r, limit);
        r.backupFile = native(file);
        r.database = native(database);
        r.run();
    }

    // The request's failure and how long it took; "" when it did not fail.
    struct Failure {
        std::string text;
        Clock::duration took{};
    };
    static Failure failureOf(const std::function<void()>& request) {
        const Clock::time_point start = Clock::now();
        try {
            request();
        } catch (const fbservice::Error& e) {
            return {e.what(), Clock::now() - start};
        }
        return {"", Clock::now() - start};
    }

    // Stalls the relay once the file appears (the service has begun its work).
    std::thread stallOnce(const std::string& file) {
        return std::thread([this, file] {
            for (int i = 0; i < 6000 && !testsupport::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            relay.stall();
        });
    }

    testsupport::DriveRoot drives{"c"};
    testsupport::TcpRelay relay;
    fbservice::ClientLibrary library;
    std::string password;
};

TEST_F(UnansweredServer, AnAttachThatWaitsEndsTheRequestWithinItsLimitAndTheNextOneRuns) {
    relay.stall();
    const Failure f = failureOf([&] { backup("shop.fbk", seconds(3)); });
    EXPECT_EQ(f.text, "Firebird 서버가 3초 동안 응답하지 않아 백업 요청을 중단했습니다.");
    EXPECT_GE(f.took, seconds(3));
    EXPECT_LT(f.took, seconds(10));

    relay.resume();
    backup("shop.fbk");
    EXPECT_TRUE(testsupport::exists(native("shop.fbk")));
}

TEST_F(UnansweredServer, AQueryThatWaitsHalfwayEndsTheRequestWithinItsLimitAndTheNextOneRuns) {
    backup("shop.fbk");
    std::thread staller = stallOnce(native("restored.fdb"));
    const Failure f = failureOf([&] { restore("shop.fbk", "restored.fdb", seconds(3)); });
    staller.join();
    EXPECT_EQ(f.text, "Firebird 서버가 3초 동안 응답하지 않아 복원 요청을 중단했습니다.");
    // What was left of the limit, the query's own wait and its margin.
    EXPECT_LT(f.took, seconds(3 + 3 + 5 + 5));

    // Once the server answers, the call given up returns on its own thread, and the library serves
    // the next request.
    relay.resume();
    restore("shop.fbk", "again.fdb");
    EXPECT_TRUE(testsupport::exists(native("again.fdb")));
}

TEST_F(UnansweredServer, AtTheProgramsEndAnOverdueCallIsGivenUpAtOnce) {
    std::thread staller = stallOnce(native("shop.fbk"));
    std::atomic<bool> stalled{false};
    std::thread ender([&] {
        staller.join();
        stalled = true;
        library.endRequested();
    });
    const Failure f = failureOf([&] { backup("shop.fbk", seconds(120)); });
    ender.join();
    EXPECT_TRUE(stalled);
    EXPECT_EQ(f.text, "프로그램을 끝내느라 응답하지 않는 Firebird 서버를 더 기다리지 않고 백업 요청을 중단했습니다.");
    // A query's own wait and its margin, far from the limit of two minutes.
    EXPECT_LT(f.took, seconds(30));
}

} // namespace

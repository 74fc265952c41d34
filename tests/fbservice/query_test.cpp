// The program's fixed queries on a database through the client library's SQL calls, against the
// real Firebird, embedded and through the server on 127.0.0.1: rows and their text as the statement
// casts them, NULL as none, what the monitoring tables say of other attachments, and the failures
// (a column that is not text, a database that is not there, a wrong password) with their texts.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "platform/terminal.h"
#include "support/support.h"

namespace {

class Query : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        if (server()) {
            if (!testsupport::serverListening()) GTEST_SKIP() << "no Firebird server listens on 127.0.0.1:3050 (scripts/test starts one)";
            password = fbservice::servicePasswordFromEnvironment();
            ASSERT_FALSE(password.empty()) << "ISC_PASSWORD must hold the server's SYSDBA password";
        }
        testsupport::createDatabase(native("shop.fdb"), 3, server());
    }
    bool server() const { return GetParam(); }
    std::string native(const std::string& name) const { return drives.drive('c') + "/" + name; }
    std::vector<fbservice::DatabaseQuery::Row> query(const std::string& sql, const std::string& database = "shop.fdb",
                                                     const std::string& pw = {}) {
        fbservice::DatabaseQuery q;
        q.clientLibrary = &library;
        q.protocol = server() ? fbservice::Protocol::TcpIp : fbservice::Protocol::Local;
        q.host = server() ? "127.0.0.1" : "";
        q.user = "sysdba";
        q.password = pw.empty() ? password : pw;
        q.database = native(database);
        return q.run(sql);
    }

    testsupport::DriveRoot drives{"c"};
    fbservice::ClientLibrary library;
    std::string password = "not-checked-embedded";
};

using Row = fbservice::DatabaseQuery::Row;

TEST_P(Query, RowsComeBackAsTextAndNullAsNone) {
    EXPECT_EQ(query("SELECT CAST(ID AS VARCHAR(10)), CUSTOMER, CAST(NULL AS VARCHAR(5)) FROM ORDERS ORDER BY ID"),
              (std::vector<Row>{{"1", "손님 1", std::nullopt}, {"2", "손님 2", std::nullopt}, {"3", "손님 3", std::nullopt}}));
    // A fixed-length text loses the blanks that fill it; no rows is no rows.
    EXPECT_EQ(query("SELECT CAST('ab' AS CHAR(6)) FROM RDB$DATABASE"), (std::vector<Row>{{"ab"}}));
    EXPECT_TRUE(query("SELECT CUSTOMER FROM ORDERS WHERE ID < 0").empty());
    // What a restore's check asks: no index left inactive.
    EXPECT_EQ(query("SELECT CAST(COUNT(*) AS VARCHAR(18)) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1"),
              (std::vector<Row>{{"0"}}));
}

TEST_P(Query, FailuresSayWhatWentWrong) {
    try {
        query("SELECT ID FROM ORDERS");
        FAIL() << "a column that is not text";
    } catch (const fbservice::Error& e) {
        EXPECT_EQ(std::string(e.what()), "데이터베이스 조회의 결과를 읽을 수 없습니다.");
    }
    try {
        query("SELECT CUSTOMER FROM ORDERS", "missing.fdb");
        FAIL() << "a database that is not there";
    } catch (const fbservice::Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos) << e.what();
    }
    if (server()) {
        try {
            query("SELECT CUSTOMER FROM ORDERS", "shop.fdb", "wrong-password");
            FAIL() << "a wrong password";
        } catch (const fbservice::Error& e) {
            EXPECT_EQ(std::string(e.what()).find("wrong-password"), std::string::npos) << e.what();
        }
    }
}

// Through the server, the monitoring tables name the other programs attached to the database (the
// embedded engine opens it for its own process alone).
TEST_P(Query, TheServerNamesWhoElseIsAttached) {
    if (!server()) GTEST_SKIP() << "the server's case";
    const std::string others =
        "SELECT CAST(COALESCE(MON$REMOTE_PROCESS, '') AS VARCHAR(255)) FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0";
    EXPECT_TRUE(query(others).empty());
    testsupport::holdAttachment(native("shop.fdb"), 8);
    std::vector<Row> seen;
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        seen = query(others);
        if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0][0]);
    EXPECT_NE(seen[0][0]->find("isql"), std::string::npos) << *seen[0][0];
}

INSTANTIATE_TEST_SUITE_P(Firebird, Query, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Server" : "Embedded"; });

} // namespace

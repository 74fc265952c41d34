// Backup and restore requests against the real Firebird: embedded through the client library
// (default name, and an installation's "c:\vorun\fbclient" that names it through the ".dll" rule),
// and the server on 127.0.0.1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "fbservice/fbservice.h"
#include "fbservice_support.h"
#include "support/support.h"

using fbservice::Error;
using fbservice::FDIBBackup;
using fbservice::FDIBRestore;
using fbservice::FDIBService;
using fbservice::FDPhysFBDriverLink;

namespace {

enum class Access { Embedded, EmbeddedNamedLibrary, Server };

const char* name(Access a) {
    switch (a) {
    case Access::Embedded: return "Embedded";
    case Access::EmbeddedNamedLibrary: return "EmbeddedNamedLibrary";
    case Access::Server: return "Server";
    }
    return "?";
}
void PrintTo(Access a, std::ostream* os) { *os << name(a); }

// Embedded access does not check the password, so those runs use one that a leak would show.
const char* const kDistinctivePassword = "Pw-q7Zx3-never-shown";

class Requests : public ::testing::TestWithParam<Access> {
protected:
    void SetUp() override {
        if (server()) {
            if (!testsupport::serverListening())
                GTEST_SKIP() << "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n"
                             << "!!! NO FIREBIRD SERVER LISTENS ON 127.0.0.1:3050: SERVER CASES NOT RUN !!!\n"
                             << "!!! scripts/test starts one; start it by hand for a direct run.        !!!\n"
                             << "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
            password = fbservice::service_password_from_environment();
            ASSERT_FALSE(password.empty()) << "ISC_PASSWORD must hold the server's SYSDBA password";
        } else {
            password = kDistinctivePassword;
        }
        if (GetParam() == Access::EmbeddedNamedLibrary) {
            ASSERT_FALSE(fbtest::linkClientLibraryAs(drives.drive('c') + "/vorun/fbclient.dll").empty());
            link.VendorLib = "c:\\vorun\\fbclient";
        }
    }

    bool server() const { return GetParam() == Access::Server; }
    std::string native(const std::string& name) const { return drives.drive('c') + "/" + name; }

    template <class Request>
    void configure(Request& r) {
        r.DriverLink = &link;
        r.Protocol = server() ? fbservice::ipTCPIP : fbservice::ipLocal;
        r.Host = server() ? "127.0.0.1" : "";
        r.UserName = "sysdba";
        r.Password = password;
        FDIBService* self = &r;
        r.BeforeExecute = [this, self](void* sender) {
            EXPECT_EQ(sender, self);
            events.push_back("before");
        };
        r.AfterExecute = [this, self](void* sender) {
            EXPECT_EQ(sender, self);
            events.push_back("after");
        };
    }

    void backup(const std::string& database, const std::string& file) {
        FDIBBackup b;
        configure(b);
        b.Database = database;
        b.BackupFiles = {file};
        b.Backup();
    }

    void restore(const std::string& file, const std::string& database) {
        FDIBRestore r;
        configure(r);
        r.Options = fbservice::roCreate;
        r.Database = database;
        r.BackupFiles = {file};
        r.Restore();
    }

    // Runs a request that must fail; checks what every failure shares and returns its message.
    template <class Fn>
    std::string failure(Fn request) {
        events.clear();
        try {
            request();
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find(password), std::string::npos) << "the password leaked into: " << message;
            EXPECT_EQ(events, std::vector<std::string>{"before"}) << message;
            return message;
        }
        ADD_FAILURE() << "the request succeeded";
        return {};
    }

    std::string query(const std::string& nativePath, const std::string& sql) {
        return testsupport::query(nativePath, sql, server());
    }

    testsupport::DriveRoot drives{"c"};
    FDPhysFBDriverLink link;
    std::string password;
    std::vector<std::string> events;
};

TEST_P(Requests, BackupGivesAFileThatRestoresToTheSameData) {
    testsupport::createDatabase(native("shop.fdb"), 25, server());

    backup("c:\\shop.fdb", "c:\\2401151430 shop.fbk");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    ASSERT_TRUE(testsupport::exists(native("2401151430 shop.fbk")));
    EXPECT_GT(testsupport::readFile(native("2401151430 shop.fbk")).size(), 1000u);

    events.clear();
    restore("c:\\2401151430 shop.fbk", "c:\\restored.fdb");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    ASSERT_TRUE(testsupport::exists(native("restored.fdb")));
    EXPECT_EQ(query(native("restored.fdb"), "SELECT COUNT(*) FROM ORDERS;"), "25");
    EXPECT_EQ(query(native("restored.fdb"), "SELECT CUSTOMER || '|' || AMOUNT FROM ORDERS WHERE ID = 7;"),
              "손님 7|10.50");
}

TEST_P(Requests, RestoreOntoAnExistingFileIsRefusedAndLeavesItAlone) {
    testsupport::createDatabase(native("shop.fdb"), 3, server());
    testsupport::createDatabase(native("other.fdb"), 9, server());
    backup("c:\\shop.fdb", "c:\\shop.fbk");
    const std::string before = testsupport::readFile(native("other.fdb"));

    const std::string message = failure([&] { restore("c:\\shop.fbk", "c:\\other.fdb"); });
    EXPECT_NE(message.find("already exists"), std::string::npos) << message;
    // Not a byte-for-byte comparison: to see that the file exists, the service attaches to it, and
    // that attachment advances counters on the header page (and, through the server, on a
    // transaction page). The file keeps its size and its data, which a restore over it would not.
    EXPECT_EQ(testsupport::readFile(native("other.fdb")).size(), before.size());
    EXPECT_EQ(query(native("other.fdb"), "SELECT COUNT(*) FROM ORDERS;"), "9");
    EXPECT_EQ(query(native("other.fdb"), "SELECT CUSTOMER FROM ORDERS WHERE ID = 9;"), "손님 9");
}

TEST_P(Requests, ServiceFailuresCarryTheServersMessage) {
    testsupport::createDatabase(native("shop.fdb"), 3, server());

    std::string message = failure([&] { backup("c:\\missing.fdb", "c:\\missing.fbk"); });
    EXPECT_NE(message.find("missing.fdb"), std::string::npos) << message;
    EXPECT_FALSE(testsupport::exists(native("missing.fbk")));

    // A backup folder that is not there (a drive that is missing, a folder never created).
    message = failure([&] { backup("c:\\shop.fdb", "c:\\no-folder\\shop.fbk"); });
    EXPECT_NE(message.find("shop.fbk"), std::string::npos) << message;

    message = failure([&] { restore("c:\\missing.fbk", "c:\\new.fdb"); });
    EXPECT_NE(message.find("missing.fbk"), std::string::npos) << message;
    EXPECT_FALSE(testsupport::exists(native("new.fdb")));

    // A file that is not a backup.
    testsupport::writeFile(native("garbage.fbk"), std::string(4096, 'x'));
    message = failure([&] { restore("c:\\garbage.fbk", "c:\\new.fdb"); });
    EXPECT_FALSE(testsupport::exists(native("new.fdb")));

    // The link keeps working after failures.
    events.clear();
    backup("c:\\shop.fdb", "c:\\shop.fbk");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
}

// A backup file cut short (a copy that stopped, a full disk while it was written) makes the engine
// stop the restore without any error of its own and leave a partial database behind; the request
// must fail, and AfterExecute must not come.
TEST_P(Requests, BackupFileCutShortIsAFailedRestore) {
    testsupport::createDatabase(native("shop.fdb"), 3000, server());
    backup("c:\\shop.fdb", "c:\\shop.fbk");
    const std::string whole = testsupport::readFile(native("shop.fbk"));
    // gbak pads its last block with zeros; "end" is where the backup's own bytes stop.
    const std::size_t end = whole.find_last_not_of('\0') + 1;
    ASSERT_GT(end, 50000u) << "the backup is too small to cut in its data";

    struct Cut {
        const char* name;
        std::size_t length;
    };
    for (const Cut& cut : {Cut{"half", end / 2}, Cut{"one byte short", end - 1},
                           Cut{"last block lost", (end - 1) / 512 * 512}}) {
        SCOPED_TRACE(cut.name);
        const std::string name = std::string("cut ") + cut.name;
        testsupport::writeFile(native(name + ".fbk"), whole.substr(0, cut.length));

        const std::string message = failure([&] { restore("c:\\" + name + ".fbk", "c:\\" + name + ".fdb"); });
        // The server's gbak sometimes drops the connection at the cut instead of ending the
        // service: the client library's own text then says so, and the restore failed all the same.
        if (server() && message == "Error reading data from the connection.") continue;
        EXPECT_NE(message.find("The backup file ended before the restore was complete: "), std::string::npos)
            << message;
        EXPECT_NE(message.find(native(name + ".fbk")), std::string::npos) << message;
    }

    // The whole file still restores, completely.
    events.clear();
    restore("c:\\shop.fbk", "c:\\whole.fdb");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(query(native("whole.fdb"), "SELECT COUNT(*) FROM ORDERS;"), "3000");
    EXPECT_EQ(query(native("whole.fdb"), "SELECT CUSTOMER FROM ORDERS WHERE ID = 3000;"), "손님 3000");
}

TEST_P(Requests, ClientLibraryThatDoesNotExistFailsAfterBeforeExecute) {
    testsupport::createDatabase(native("shop.fdb"), 1, server());
    link.VendorLib = "c:\\nowhere\\fbclient";
    const std::string message = failure([&] { backup("c:\\shop.fdb", "c:\\shop.fbk"); });
    EXPECT_NE(message.find(drives.path() + "/c/nowhere/fbclient.dll"), std::string::npos) << message;
    EXPECT_FALSE(testsupport::exists(native("shop.fbk")));
}

TEST_P(Requests, ReleaseThenAnotherVendorLibIsLoadedForTheNextRequest) {
    testsupport::createDatabase(native("shop.fdb"), 1, server());
    backup("c:\\shop.fdb", "c:\\one.fbk");
    ASSERT_EQ(events, (std::vector<std::string>{"before", "after"}));

    const std::string zlib = fbtest::systemLibrary("libz.so.1");
    ASSERT_FALSE(zlib.empty());
    link.Release();
    link.VendorLib = zlib;
    const std::string message = failure([&] { backup("c:\\shop.fdb", "c:\\two.fbk"); });
    EXPECT_EQ(message, zlib + " lacks the entry point isc_service_attach");
    EXPECT_FALSE(testsupport::exists(native("two.fbk")));
}

INSTANTIATE_TEST_SUITE_P(Firebird, Requests,
                         ::testing::Values(Access::Embedded, Access::EmbeddedNamedLibrary, Access::Server),
                         [](const auto& info) { return std::string(name(info.param)); });

// Only a server checks the password.
TEST(ServerLogin, WrongPasswordIsRefusedWithoutShowingIt) {
    if (!testsupport::serverListening())
        GTEST_SKIP() << "\n!!! NO FIREBIRD SERVER LISTENS ON 127.0.0.1:3050: THE LOGIN CASE IS NOT RUN !!!";
    ASSERT_FALSE(fbservice::service_password_from_environment().empty())
        << "ISC_PASSWORD must hold the server's SYSDBA password";
    testsupport::DriveRoot drives("c");
    testsupport::createDatabase(drives.drive('c') + "/shop.fdb", 1, true);

    FDPhysFBDriverLink link;
    FDIBBackup b;
    std::vector<std::string> events;
    b.DriverLink = &link;
    b.Protocol = fbservice::ipTCPIP;
    b.Host = "127.0.0.1";
    b.UserName = "sysdba";
    b.Password = kDistinctivePassword;
    b.Database = "c:\\shop.fdb";
    b.BackupFiles = {"c:\\shop.fbk"};
    b.BeforeExecute = [&](void*) { events.push_back("before"); };
    b.AfterExecute = [&](void*) { events.push_back("after"); };
    try {
        b.Backup();
        FAIL() << "a wrong password was accepted";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("password"), std::string::npos) << message;
        EXPECT_EQ(message.find(kDistinctivePassword), std::string::npos) << message;
        EXPECT_NE(e.code(), 0);
    }
    EXPECT_EQ(events, std::vector<std::string>{"before"});
    EXPECT_FALSE(testsupport::exists(drives.drive('c') + "/shop.fbk"));
}

// Mistakes in the request itself are found before anything is announced or loaded.
struct UsageCase {
    const char* name;
    bool restore;
    std::vector<std::string> files;
    std::string database;
    const char* expected;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class RequestUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RequestUsage, IsRefusedBeforeAnyNotification) {
    const UsageCase& c = GetParam();
    testsupport::DriveRoot drives("c");
    FDPhysFBDriverLink link;
    link.VendorLib = "c:\\nowhere\\fbclient";  // would fail if it were reached
    std::vector<std::string> events;
    auto run = [&](auto& r) {
        r.DriverLink = &link;
        r.UserName = "sysdba";
        r.Password = kDistinctivePassword;
        r.Database = c.database;
        r.BackupFiles = c.files;
        r.BeforeExecute = [&](void*) { events.push_back("before"); };
        r.AfterExecute = [&](void*) { events.push_back("after"); };
        try {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, FDIBRestore>)
                r.Restore();
            else
                r.Backup();
            ADD_FAILURE() << "the request was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    };
    if (c.restore) {
        FDIBRestore r;
        run(r);
    } else {
        FDIBBackup b;
        run(b);
    }
    EXPECT_TRUE(events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestUsage,
    ::testing::Values(
        UsageCase{"BackupWithoutFile", false, {}, "c:\\shop.fdb", "exactly one backup file; it names 0"},
        UsageCase{"BackupWithTwoFiles", false, {"c:\\a.fbk", "c:\\b.fbk"}, "c:\\shop.fdb",
                  "exactly one backup file; it names 2"},
        UsageCase{"RestoreWithoutFile", true, {}, "c:\\shop.fdb", "exactly one backup file; it names 0"},
        UsageCase{"RestoreWithTwoFiles", true, {"c:\\a.fbk", "c:\\b.fbk"}, "c:\\shop.fdb",
                  "exactly one backup file; it names 2"},
        UsageCase{"DatabasePathTooLong", false, {"c:\\a.fbk"}, "c:\\" + std::string(70000, 'd'),
                  "database path is too long"},
        UsageCase{"BackupFilePathTooLong", true, {"c:\\" + std::string(70000, 'b')}, "c:\\shop.fdb",
                  "backup file path is too long"}),
    [](const auto& info) { return std::string(info.param.name); });

// What is checked once the request runs: the link, and the lengths of the login.
TEST(RequestChecks, MissingDriverLinkFailsAfterBeforeExecute) {
    testsupport::DriveRoot drives("c");
    FDIBBackup b;
    std::vector<std::string> events;
    b.Database = "c:\\shop.fdb";
    b.BackupFiles = {"c:\\shop.fbk"};
    b.BeforeExecute = [&](void*) { events.push_back("before"); };
    b.AfterExecute = [&](void*) { events.push_back("after"); };
    EXPECT_THROW(b.Backup(), Error);
    EXPECT_EQ(events, std::vector<std::string>{"before"});
}

TEST(RequestChecks, LoginLongerThanTheBlockAllowsIsRefusedWithoutShowingIt) {
    testsupport::DriveRoot drives("c");
    FDPhysFBDriverLink link;
    struct Case {
        std::string user, password, expected;
    };
    const std::string longSecret = std::string(200, 'p') + kDistinctivePassword + std::string(60, 'q');
    for (const Case& c : {Case{std::string(256, 'u'), kDistinctivePassword, "user name is too long"},
                          Case{"sysdba", longSecret, "password is too long"}}) {
        FDIBBackup b;
        b.DriverLink = &link;
        b.UserName = c.user;
        b.Password = c.password;
        b.Database = "c:\\shop.fdb";
        b.BackupFiles = {"c:\\shop.fbk"};
        try {
            b.Backup();
            ADD_FAILURE() << "an overlong login was sent";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_EQ(message.find(kDistinctivePassword), std::string::npos) << message;
        }
    }
}

} // namespace

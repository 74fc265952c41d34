// Backup and restore requests against the real Firebird: embedded through the client library
// (default name, and an installation's "c:\vorun\fbclient" that names it through the ".dll" rule),
// and the server on 127.0.0.1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "support/libraries.h"
#include "support/support.h"

using fbservice::BackupRequest;
using fbservice::ClientLibrary;
using fbservice::Error;
using fbservice::HeaderRequest;
using fbservice::RestoreRequest;
using fbservice::ValidationRequest;
namespace messages = fbservice::messages;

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
        // As main() does: a restore of a cut backup file must not wait for an answer on the
        // terminal a test run may have.
        platform::leaveTerminal();
        if (server()) {
            if (!testsupport::serverListening())
                GTEST_SKIP() << "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n"
                             << "!!! NO FIREBIRD SERVER LISTENS ON 127.0.0.1:3050: SERVER CASES NOT RUN !!!\n"
                             << "!!! scripts/test starts one; start it by hand for a direct run.        !!!\n"
                             << "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
            password = fbservice::servicePasswordFromEnvironment();
            ASSERT_FALSE(password.empty()) << "ISC_PASSWORD must hold the server's SYSDBA password";
        } else {
            password = kDistinctivePassword;
        }
        if (GetParam() == Access::EmbeddedNamedLibrary) {
            ASSERT_FALSE(testsupport::linkClientLibraryAs(drives.drive('c') + "/vorun/fbclient.dll").empty());
            library.path = "c:\\vorun\\fbclient";
        }
    }

    bool server() const { return GetParam() == Access::Server; }
    std::string native(const std::string& name) const { return drives.drive('c') + "/" + name; }

    void configure(fbservice::ServiceRequest& r) {
        r.clientLibrary = &library;
        r.protocol = server() ? fbservice::Protocol::TcpIp : fbservice::Protocol::Local;
        r.host = server() ? "127.0.0.1" : "";
        r.user = "sysdba";
        r.password = password;
        r.onStarting = [this] { events.push_back("before"); };
        r.onFinished = [this] { events.push_back("after"); };
    }

    void backup(const std::string& database, const std::string& file) {
        BackupRequest b;
        configure(b);
        b.database = database;
        b.backupFile = file;
        b.run();
    }

    void restore(const std::string& file, const std::string& database) {
        RestoreRequest r;
        configure(r);
        r.options = fbservice::RestoreOption::Create;
        r.database = database;
        r.backupFile = file;
        r.run();
    }

    void validate(const std::string& database) {
        ValidationRequest v;
        configure(v);
        v.database = database;
        v.run();
    }

    void readHeader(const std::string& database) {
        HeaderRequest h;
        configure(h);
        h.database = database;
        h.run();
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
    ClientLibrary library;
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

    // The client library keeps working after failures.
    events.clear();
    backup("c:\\shop.fdb", "c:\\shop.fbk");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
}

// A backup file cut short (a copy that stopped, a full disk while it was written) makes the engine
// stop the restore without any error of its own and leave a partial database behind; the request
// must fail, and onFinished must not come.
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
        EXPECT_EQ(message.rfind(messages::kBackupFileCut + platform::nativePath("c:\\" + name + ".fbk"), 0), 0u) << message;
    }

    // The whole file still restores, completely.
    events.clear();
    restore("c:\\shop.fbk", "c:\\whole.fdb");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(query(native("whole.fdb"), "SELECT COUNT(*) FROM ORDERS;"), "3000");
    EXPECT_EQ(query(native("whole.fdb"), "SELECT CUSTOMER FROM ORDERS WHERE ID = 3000;"), "손님 3000");
}

// A sound database passes Firebird's validation and shows a header open for use; a damaged data
// page fails the validation with Firebird's own summary; a database left in single-user
// maintenance passes the validation (it attaches as gfix does) but not the header read.
TEST_P(Requests, ValidationAndHeaderTellASoundDatabaseFromAnUnsoundOne) {
    testsupport::createDatabase(native("shop.fdb"), 3000, server());
    backup("c:\\shop.fdb", "c:\\shop.fbk");
    for (const char* name : {"sound.fdb", "damaged.fdb", "maintenance.fdb"})
        restore("c:\\shop.fbk", std::string("c:\\") + name);

    events.clear();
    validate("c:\\sound.fdb");
    readHeader("c:\\sound.fdb");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "before", "after"}));

    testsupport::damageDataPage(native("damaged.fdb"));
    std::string message = failure([&] { validate("c:\\damaged.fdb"); });
    // The server tells the summary's first line alone; the embedded engine its counts too.
    EXPECT_EQ(message.rfind("Summary of validation errors", 0), 0u) << message;

    testsupport::markSingleUserMaintenance(native("maintenance.fdb"));
    events.clear();
    validate("c:\\maintenance.fdb");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    message = failure([&] { readHeader("c:\\maintenance.fdb"); });
    EXPECT_EQ(message.rfind(messages::kDatabaseNotOnline, 0), 0u) << message;
    EXPECT_NE(message.find("single-user maintenance"), std::string::npos) << message;

    message = failure([&] { readHeader("c:\\missing.fdb"); });
    EXPECT_NE(message.find("missing.fdb"), std::string::npos) << message;
}

// Names beyond ASCII, as under a Windows account's own folder (the program's folder and the
// temporary folder lie there, and shop owners name their accounts in Korean): the requests name
// exactly those files, and so do the library's messages.
TEST_P(Requests, FileNamesBeyondAsciiNameTheseFiles) {
    std::string prefix;
    for (const char* name : {"백업 ", "Café "})
        if (testsupport::clientCodePageNames(name)) {
            prefix = name;
            break;
        }
    ASSERT_FALSE(prefix.empty()) << "the client library's code page names neither Hangul nor Latin letters";
    testsupport::createDatabase(native(prefix + "shop.fdb"), 5, server());

    backup("c:\\" + prefix + "shop.fdb", "c:\\" + prefix + "shop.fbk");
    restore("c:\\" + prefix + "shop.fbk", "c:\\" + prefix + "restored.fdb");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "before", "after"}));
    EXPECT_EQ(query(native(prefix + "restored.fdb"), "SELECT COUNT(*) FROM ORDERS;"), "5");

    // The library's message names the file as it is, whatever code page the library writes in.
    const std::string message = failure([&] { restore("c:\\" + prefix + "missing.fbk", "c:\\" + prefix + "new.fdb"); });
    EXPECT_NE(message.find(prefix + "missing.fbk"), std::string::npos) << message;
}

// A name the client library's code page cannot hold is refused before anything is asked of the
// library: a stand-in character would name another file.
TEST_P(Requests, FileNameTheClientCodePageCannotHoldIsRefused) {
    const std::string folder = "\xF0\x9F\x92\xBE 백업";  // a floppy disk sign, in no ANSI code page
    if (testsupport::clientCodePageNames(folder)) GTEST_SKIP() << "the client library reads names in UTF-8 here";
    testsupport::createDatabase(native("shop.fdb"), 1, server());
    const std::string file = "c:\\" + folder + "\\shop.fbk";
    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "restore" : "backup");
        events.clear();
        try {
            if (restoring)
                restore(file, "c:\\restored.fdb");
            else
                backup("c:\\shop.fdb", file);
            ADD_FAILURE() << "the request ran";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      messages::kNotInCodePage + messages::kBackupFilePath + ": " + platform::nativePath(file));
        }
        EXPECT_TRUE(events.empty());
    }
    EXPECT_FALSE(testsupport::exists(native("restored.fdb")));
}

TEST_P(Requests, ClientLibraryThatDoesNotExistFailsAfterOnStarting) {
    testsupport::createDatabase(native("shop.fdb"), 1, server());
    library.path = "c:\\nowhere\\fbclient";
    const std::string message = failure([&] { backup("c:\\shop.fdb", "c:\\shop.fbk"); });
    EXPECT_EQ(message.rfind(messages::kLibraryNotLoaded + platform::nativePath("c:\\nowhere\\fbclient.dll"), 0), 0u) << message;
    EXPECT_FALSE(testsupport::exists(native("shop.fbk")));
}

TEST_P(Requests, ReleaseThenAnotherLibraryIsLoadedForTheNextRequest) {
    testsupport::createDatabase(native("shop.fdb"), 1, server());
    backup("c:\\shop.fdb", "c:\\one.fbk");
    ASSERT_EQ(events, (std::vector<std::string>{"before", "after"}));

    const std::string other = testsupport::libraryWithoutServicesApi();
    ASSERT_FALSE(other.empty());
    library.release();
    library.path = other;
    const std::string message = failure([&] { backup("c:\\shop.fdb", "c:\\two.fbk"); });
    EXPECT_EQ(message, messages::kMissingEntryPoint + other + ": isc_service_attach");
    EXPECT_FALSE(testsupport::exists(native("two.fbk")));
}

INSTANTIATE_TEST_SUITE_P(Firebird, Requests,
                         ::testing::Values(Access::Embedded, Access::EmbeddedNamedLibrary, Access::Server),
                         [](const auto& test) { return std::string(name(test.param)); });

// Only a server checks the password.
TEST(ServerLogin, WrongPasswordIsRefusedWithoutShowingIt) {
    if (!testsupport::serverListening())
        GTEST_SKIP() << "\n!!! NO FIREBIRD SERVER LISTENS ON 127.0.0.1:3050: THE LOGIN CASE IS NOT RUN !!!";
    ASSERT_FALSE(fbservice::servicePasswordFromEnvironment().empty())
        << "ISC_PASSWORD must hold the server's SYSDBA password";
    testsupport::DriveRoot drives("c");
    testsupport::createDatabase(drives.drive('c') + "/shop.fdb", 1, true);

    ClientLibrary library;
    BackupRequest b;
    std::vector<std::string> events;
    b.clientLibrary = &library;
    b.protocol = fbservice::Protocol::TcpIp;
    b.host = "127.0.0.1";
    b.user = "sysdba";
    b.password = kDistinctivePassword;
    b.database = "c:\\shop.fdb";
    b.backupFile = "c:\\shop.fbk";
    b.onStarting = [&] { events.push_back("before"); };
    b.onFinished = [&] { events.push_back("after"); };
    try {
        b.run();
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

// Paths too long for the request block are refused before anything is announced or loaded.
struct UsageCase {
    const char* name;
    bool restore;
    std::string database;
    std::string backupFile;
    std::string expected;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class RequestUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RequestUsage, IsRefusedBeforeAnyNotification) {
    const UsageCase& c = GetParam();
    testsupport::DriveRoot drives("c");
    ClientLibrary library;
    library.path = "c:\\nowhere\\fbclient";  // would fail if it were reached
    std::vector<std::string> events;
    auto run = [&](auto& r) {
        r.clientLibrary = &library;
        r.user = "sysdba";
        r.password = kDistinctivePassword;
        r.database = c.database;
        r.backupFile = c.backupFile;
        r.onStarting = [&] { events.push_back("before"); };
        r.onFinished = [&] { events.push_back("after"); };
        try {
            r.run();
            ADD_FAILURE() << "the request was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    };
    if (c.restore) {
        RestoreRequest r;
        run(r);
    } else {
        BackupRequest b;
        run(b);
    }
    EXPECT_TRUE(events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestUsage,
    ::testing::Values(UsageCase{"BackupDatabasePathTooLong", false, "c:\\" + std::string(70000, 'd'), "c:\\a.fbk",
                                messages::kTooLongForService + messages::kDatabasePath},
                      UsageCase{"BackupFilePathTooLong", false, "c:\\shop.fdb", "c:\\" + std::string(70000, 'b'),
                                messages::kTooLongForService + messages::kBackupFilePath},
                      UsageCase{"RestoreDatabasePathTooLong", true, "c:\\" + std::string(70000, 'd'), "c:\\a.fbk",
                                messages::kTooLongForService + messages::kDatabasePath},
                      UsageCase{"RestoreBackupFilePathTooLong", true, "c:\\shop.fdb",
                                "c:\\" + std::string(70000, 'b'), messages::kTooLongForService + messages::kBackupFilePath}),
    [](const auto& test) { return std::string(test.param.name); });

// What is checked once the request runs: the client library, and the lengths of the login.
TEST(RequestChecks, MissingClientLibraryFailsAfterOnStarting) {
    testsupport::DriveRoot drives("c");
    BackupRequest b;
    std::vector<std::string> events;
    b.database = "c:\\shop.fdb";
    b.backupFile = "c:\\shop.fbk";
    b.onStarting = [&] { events.push_back("before"); };
    b.onFinished = [&] { events.push_back("after"); };
    EXPECT_THROW(b.run(), Error);
    EXPECT_EQ(events, std::vector<std::string>{"before"});
}

TEST(RequestChecks, LoginLongerThanTheBlockAllowsIsRefusedWithoutShowingIt) {
    testsupport::DriveRoot drives("c");
    ClientLibrary library;
    struct Case {
        std::string user, password, expected;
    };
    const std::string longSecret = std::string(200, 'p') + kDistinctivePassword + std::string(60, 'q');
    for (const Case& c : {Case{std::string(256, 'u'), kDistinctivePassword, messages::kTooLongForService + messages::kUserName},
                          Case{"sysdba", longSecret, messages::kTooLongForService + messages::kPassword}}) {
        BackupRequest b;
        b.clientLibrary = &library;
        b.user = c.user;
        b.password = c.password;
        b.database = "c:\\shop.fdb";
        b.backupFile = "c:\\shop.fbk";
        try {
            b.run();
            ADD_FAILURE() << "an overlong login was sent";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_EQ(message.find(kDistinctivePassword), std::string::npos) << message;
        }
    }
}

} // namespace

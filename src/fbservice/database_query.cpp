// A fixed query on a database through the client library's SQL calls, each on the query's own
// call thread (CallThread) within the silence limit, as the service requests' calls are.
#include <algorithm>
#include <iterator>
#include <utility>

#include "fbservice/call_thread.h"
#include "fbservice/client_api.h"
#include "fbservice/client_library.h"
#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "fbservice/request_block.h"
#include "fbservice/service_attachment.h"
#include "platform/paths.h"

namespace fbservice {

namespace {

constexpr std::uint8_t isc_dpb_version1 = 1;
constexpr std::uint8_t isc_dpb_user_name = 28;
constexpr std::uint8_t isc_dpb_password = 29;
constexpr std::uint8_t isc_dpb_lc_ctype = 48;

// What the calls work on: the call thread's own, never on the query's stack, as a call given up
// goes on after the query has gone.
struct Connection {
    std::shared_ptr<const ClientLibrary::Loaded> library;
    isc::DbHandle db{};
    isc::TrHandle tr{};
    isc::StmtHandle stmt{};
    isc::Status status[isc::kStatusLength] = {};
    std::string name, dpb, sql;
    std::vector<char> sqlda;                 // an Xsqlda with room for its columns
    std::vector<std::vector<char>> columns;  // each column's data
    std::vector<short> nulls;                // each column's null indicator
    isc::Status fetched = 0;

    const SqlApi& sql_() const { return library->api.sql; }
    isc::Xsqlda* da() { return reinterpret_cast<isc::Xsqlda*>(sqlda.data()); }
    void describeRoom(short n) {
        sqlda.assign(sizeof(isc::Xsqlda) + static_cast<std::size_t>(std::max<short>(n, 1) - 1) * sizeof(isc::XsqlVar), 0);
        da()->version = static_cast<short>(isc::kSqldaVersion1);
        da()->sqln = std::max<short>(n, 1);
    }
};

} // namespace

std::vector<DatabaseQuery::Row> DatabaseQuery::run(const std::string& statement) {
    if (onStarting) onStarting();
    if (!clientLibrary) throw Error(messages::kNoClientLibrary);
    std::shared_ptr<const ClientLibrary::Loaded> library = clientLibrary->load();
    if (library->api.sql.missing) {
        const auto files = clientLibrary->candidates();
        throw Error(messages::kMissingEntryPoint + (files.empty() ? std::string() : files.front()) + ": " +
                    library->api.sql.missing);
    }
    const std::chrono::seconds limit = std::max(silenceLimit, std::chrono::seconds(1));

    auto c = std::make_shared<Connection>();
    c->library = library;
    const std::string path = detail::clientFileName(platform::nativePath(database), messages::kDatabasePath);
    c->name = protocol == Protocol::TcpIp ? host + ":" + path : path;
    {
        spb::Block dpb;
        dpb.byte(isc_dpb_version1);
        dpb.string1(isc_dpb_user_name, user, messages::kUserName);
        dpb.string1(isc_dpb_password, password, messages::kPassword);
        dpb.string1(isc_dpb_lc_ctype, "UTF8", messages::kAttachBlock);
        c->dpb = dpb.bytes();
    }
    const auto nameLength = static_cast<short>(spb::blockLength(c->name, messages::kDatabasePath) & 0x7FFF);
    const auto dpbLength = static_cast<short>(spb::blockLength(c->dpb, messages::kAttachBlock) & 0x7FFF);
    c->sql = statement;

    CallThread calls(library, &clientLibrary->ending(), limit);
    // Whatever happened: the statement freed, the transaction rolled back, the database detached,
    // by the thread once no call is out.
    calls.cleanUp = [c] {
        isc::Status status[isc::kStatusLength] = {};
        const SqlApi& sql = c->sql_();
        if (c->stmt != isc::StmtHandle{}) sql.freeStatement(status, &c->stmt, isc::kDsqlDrop);
        if (c->tr != isc::TrHandle{}) sql.rollback(status, &c->tr);
        if (c->db != isc::DbHandle{}) sql.detachDatabase(status, &c->db);
        std::fill(std::begin(c->dpb), std::end(c->dpb), '\0');
    };
    const auto call = [&](const std::function<void(Connection&)>& f) {
        const CallThread::Outcome outcome = calls.run(
            [c, f] {
                std::fill(std::begin(c->status), std::end(c->status), isc::Status{});
                f(*c);
            },
            limit);
        if (outcome == CallThread::Outcome::EndedByTheProgramsEnd)
            throw Error(messages::kServerAbandonedAtTheEnd + messages::kQueryService + messages::kServerSilentEnd);
        if (outcome != CallThread::Outcome::Returned)
            throw Error(messages::kServerSilentBefore + detail::durationText(limit) + messages::kServerSilentMiddle +
                        messages::kQueryService + messages::kServerSilentEnd);
        library->api.check(c->status);
    };

    call([nameLength, dpbLength](Connection& k) {
        k.sql_().attachDatabase(k.status, nameLength, k.name.data(), &k.db, dpbLength, k.dpb.data());
        if (k.status[1] != 0) k.db = isc::DbHandle{};
        std::fill(std::begin(k.dpb), std::end(k.dpb), '\0');
    });
    call([](Connection& k) {
        static const std::string begin = "SET TRANSACTION READ ONLY READ COMMITTED NO WAIT";
        k.sql_().executeImmediate(k.status, &k.db, &k.tr, static_cast<unsigned short>(begin.size()), begin.data(),
                                  isc::kDialect3, nullptr);
    });
    call([](Connection& k) { k.sql_().allocateStatement(k.status, &k.db, &k.stmt); });
    call([](Connection& k) {
        k.describeRoom(1);
        k.sql_().prepare(k.status, &k.tr, &k.stmt, static_cast<unsigned short>(k.sql.size()), k.sql.data(), isc::kDialect3,
                         k.da());
    });
    if (c->da()->sqld > c->da()->sqln) {
        call([](Connection& k) {
            const short n = k.da()->sqld;
            k.describeRoom(n);
            k.sql_().describe(k.status, &k.stmt, isc::kSqldaVersion1, k.da());
        });
    }
    // Room for each column, as text.
    const short columns = c->da()->sqld;
    c->columns.assign(static_cast<std::size_t>(columns), {});
    c->nulls.assign(static_cast<std::size_t>(columns), 0);
    for (short i = 0; i < columns; ++i) {
        isc::XsqlVar& v = c->da()->sqlvar[i];
        const short type = static_cast<short>(v.sqltype & ~1);
        if (type != isc::kSqlVarying && type != isc::kSqlText) throw Error(messages::kQueryColumnNotText);
        auto& data = c->columns[static_cast<std::size_t>(i)];
        data.assign(static_cast<std::size_t>(v.sqllen) + 2, '\0');
        v.sqldata = data.data();
        v.sqlind = &c->nulls[static_cast<std::size_t>(i)];
        v.sqltype = static_cast<short>(type | 1);  // a null comes back as one
    }
    call([](Connection& k) { k.sql_().execute(k.status, &k.tr, &k.stmt, isc::kSqldaVersion1, nullptr); });

    std::vector<Row> rows;
    for (;;) {
        call([](Connection& k) { k.fetched = k.sql_().fetch(k.status, &k.stmt, isc::kSqldaVersion1, k.da()); });
        if (c->fetched == isc::kFetchEnd) break;
        Row row;
        for (short i = 0; i < columns; ++i) {
            const isc::XsqlVar& v = c->da()->sqlvar[i];
            const auto& data = c->columns[static_cast<std::size_t>(i)];
            if (c->nulls[static_cast<std::size_t>(i)] < 0) {
                row.emplace_back(std::nullopt);
                continue;
            }
            if ((v.sqltype & ~1) == isc::kSqlVarying) {
                const std::size_t n = std::min<std::size_t>(
                    static_cast<unsigned char>(data[0]) | static_cast<std::size_t>(static_cast<unsigned char>(data[1])) << 8,
                    data.size() - 2);
                row.emplace_back(std::string(data.data() + 2, n));
            } else {
                std::string text(data.data(), static_cast<std::size_t>(v.sqllen));
                text.erase(text.find_last_not_of(' ') + 1);
                row.emplace_back(std::move(text));
            }
        }
        rows.push_back(std::move(row));
    }
    call([](Connection& k) {
        k.sql_().freeStatement(k.status, &k.stmt, isc::kDsqlDrop);
        k.stmt = isc::StmtHandle{};
    });
    call([](Connection& k) {
        k.sql_().commit(k.status, &k.tr);
        k.tr = isc::TrHandle{};
    });
    call([](Connection& k) {
        k.sql_().detachDatabase(k.status, &k.db);
        k.db = isc::DbHandle{};
    });
    if (onFinished) onFinished();
    return rows;
}

} // namespace fbservice

#pragma once
// The classic ISC entry points of a loaded client library and the types they take; private to
// fbservice. No Firebird header: the types are the client library's own (the same from 2.5 to 5.0).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <memory>

#include "fbservice/client_library.h"
#include "fbservice/fbservice.h"
#include "platform/library.h"

namespace fbservice {

namespace isc {

using Status = std::intptr_t;
using Long = std::int32_t;
// A handle is 32 bits wide on 64-bit platforms and a pointer on 32-bit ones.
using SvcHandle = std::conditional_t<sizeof(void*) == 8, unsigned int, void*>;
using ResvHandle = SvcHandle;
constexpr std::size_t kStatusLength = 20;

using ServiceAttachFn = Status(VORUN_ISC_CALL*)(Status*, unsigned short, const char*, SvcHandle*, unsigned short,
                                                 const char*);
using ServiceStartFn = Status(VORUN_ISC_CALL*)(Status*, SvcHandle*, ResvHandle*, unsigned short, const char*);
using ServiceQueryFn = Status(VORUN_ISC_CALL*)(Status*, SvcHandle*, ResvHandle*, unsigned short, const char*,
                                                unsigned short, const char*, unsigned short, char*);
using ServiceDetachFn = Status(VORUN_ISC_CALL*)(Status*, SvcHandle*);
using InterpretFn = Long(VORUN_ISC_CALL*)(char*, unsigned int, const Status**);

// The SQL calls, for a few fixed queries (who is attached, what a restore left): a database,
// transaction and statement handle are as wide as a service's.
using DbHandle = SvcHandle;
using TrHandle = SvcHandle;
using StmtHandle = SvcHandle;

// XSQLVAR and XSQLDA (version 1): the same layout on every platform the program runs on.
struct XsqlVar {
    short sqltype;
    short sqlscale;
    short sqlsubtype;
    short sqllen;
    char* sqldata;
    short* sqlind;
    short sqlname_length;
    char sqlname[32];
    short relname_length;
    char relname[32];
    short ownname_length;
    char ownname[32];
    short aliasname_length;
    char aliasname[32];
};
struct Xsqlda {
    short version;
    char sqldaid[8];
    std::int32_t sqldabc;
    short sqln;
    short sqld;
    XsqlVar sqlvar[1];
};
constexpr unsigned short kSqldaVersion1 = 1;
constexpr unsigned short kDialect3 = 3;
constexpr short kSqlVarying = 448;
constexpr short kSqlText = 452;
constexpr unsigned short kDsqlDrop = 2;
constexpr Status kFetchEnd = 100;

using AttachDatabaseFn = Status(VORUN_ISC_CALL*)(Status*, short, const char*, DbHandle*, short, const char*);
using DetachDatabaseFn = Status(VORUN_ISC_CALL*)(Status*, DbHandle*);
using ExecuteImmediateFn = Status(VORUN_ISC_CALL*)(Status*, DbHandle*, TrHandle*, unsigned short, const char*,
                                                    unsigned short, const Xsqlda*);
using AllocateStatementFn = Status(VORUN_ISC_CALL*)(Status*, DbHandle*, StmtHandle*);
using PrepareFn = Status(VORUN_ISC_CALL*)(Status*, TrHandle*, StmtHandle*, unsigned short, const char*, unsigned short,
                                          Xsqlda*);
using DescribeFn = Status(VORUN_ISC_CALL*)(Status*, StmtHandle*, unsigned short, Xsqlda*);
using ExecuteFn = Status(VORUN_ISC_CALL*)(Status*, TrHandle*, StmtHandle*, unsigned short, const Xsqlda*);
using FetchFn = Status(VORUN_ISC_CALL*)(Status*, StmtHandle*, unsigned short, const Xsqlda*);
using FreeStatementFn = Status(VORUN_ISC_CALL*)(Status*, StmtHandle*, unsigned short);
using EndTransactionFn = Status(VORUN_ISC_CALL*)(Status*, TrHandle*);

} // namespace isc

// The SQL entry points, resolved with the others but asked for only by a query: a library without
// them still serves the service requests.
struct SqlApi {
    isc::AttachDatabaseFn attachDatabase = nullptr;
    isc::DetachDatabaseFn detachDatabase = nullptr;
    isc::ExecuteImmediateFn executeImmediate = nullptr;
    isc::AllocateStatementFn allocateStatement = nullptr;
    isc::PrepareFn prepare = nullptr;
    isc::DescribeFn describe = nullptr;
    isc::ExecuteFn execute = nullptr;
    isc::FetchFn fetch = nullptr;
    isc::FreeStatementFn freeStatement = nullptr;
    isc::EndTransactionFn commit = nullptr;
    isc::EndTransactionFn rollback = nullptr;
    // The first entry point the library lacks, or null when it has them all.
    const char* missing = "isc_attach_database";
};

// Every entry point is resolved when the library loads, so a wrong library fails at once and by name
// instead of halfway through a request.
class ClientApi {
public:
    isc::ServiceAttachFn serviceAttach = nullptr;
    isc::ServiceStartFn serviceStart = nullptr;
    isc::ServiceQueryFn serviceQuery = nullptr;
    isc::ServiceDetachFn serviceDetach = nullptr;
    isc::InterpretFn interpret = nullptr;
    SqlApi sql;

    // Throws Error with the library's own text for a failed call.
    void check(const isc::Status* status) const;
};

// A loaded client library with its entry points: held by the ClientLibrary, and by every call of a
// request still out, so it is never unloaded under one.
struct ClientLibrary::Loaded {
    std::unique_ptr<platform::Library> library;
    ClientApi api;
};

} // namespace fbservice

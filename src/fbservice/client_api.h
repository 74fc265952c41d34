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

} // namespace isc

// Every entry point is resolved when the library loads, so a wrong library fails at once and by name
// instead of halfway through a request.
class ClientApi {
public:
    isc::ServiceAttachFn serviceAttach = nullptr;
    isc::ServiceStartFn serviceStart = nullptr;
    isc::ServiceQueryFn serviceQuery = nullptr;
    isc::ServiceDetachFn serviceDetach = nullptr;
    isc::InterpretFn interpret = nullptr;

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

#include "fbservice/client_library.h"

namespace fbservice::detail {

std::vector<std::string> default_client_libraries(bool embedded) {
    if (embedded) return {"fbembed.dll"};
    return {"fbclient.dll", "fbembed.dll"};
}

} // namespace fbservice::detail

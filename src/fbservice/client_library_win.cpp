#include "fbservice/client_library.h"

namespace fbservice::detail {

std::vector<std::string> defaultClientLibraries(bool embedded) {
    if (embedded) return {"fbembed.dll"};
    return {"fbclient.dll", "fbembed.dll"};
}

} // namespace fbservice::detail

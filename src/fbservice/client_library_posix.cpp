#include "fbservice/client_library.h"

namespace fbservice::detail {

// Since Firebird 3 the one client library also carries embedded use (through its Engine provider),
// so the embedded switch names the same file.
std::vector<std::string> defaultClientLibraries(bool /*embedded*/) { return {"libfbclient.so.2"}; }

std::string clientFileName(const std::string& path, const std::string& /*what*/) { return path; }
std::string fromClientText(const std::string& text) { return text; }

} // namespace fbservice::detail

#pragma once
// The name a run gives its archive: "<yymmddhhmm> <base>.zip" with one of the two bases (letter
// case aside, as Windows' names go). The health reads the newest good archive by it, and the
// sweeps take nothing else from a second destination.
#include <string_view>

namespace names {

bool isOurArchiveName(std::string_view name);

} // namespace names

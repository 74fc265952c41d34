#pragma once
// The archive's copy in the second destination, made on the worker once the archive is in place
// and read back. A copy that cannot be made costs only itself: the archive stands, and the reason
// goes to the log and the tray.
#include <string>

#include "core/second_destination.h"
#include "platform/clock.h"

namespace second_copy {

// Copies the archive (a program path) into the folder the stored SD names, under the archive's own
// name (temporary name, flush, compare, rename); a drive's backup folder is made first when
// missing (one level, as the backup folder is). Never throws.
SecondCopy copyArchive(const std::string& archive, const std::string& stored, platform::Clock& clock) noexcept;

// The activity log's line for a copy.
std::string logLine(const SecondCopy& copy);

} // namespace second_copy

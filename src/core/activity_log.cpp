#include "core/activity_log.h"

#include <string>

void ActivityLogWriter::write(std::string_view event) noexcept {
    try {
        log_.insertFirst(platform::formatLogStamp(clock_.now()) + std::string(event));
    } catch (...) {
        // The line is lost; the request goes on.
    }
}

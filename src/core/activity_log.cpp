#include "core/activity_log.h"

#include <string>

void ActivityLogWriter::write(std::string_view event) noexcept {
    try {
        log_.insertFirst(platform::formatLogStamp(clock_.now()) + std::string(event));
    } catch (...) {
        // The line is lost; the request goes on.
    }
}

void ActivityLogWriter::writeFromWork(Jobs& jobs, std::string_view event) noexcept {
    try {
        std::string line = platform::formatLogStamp(clock_.now()) + std::string(event);
        jobs.toWindow([this, line = std::move(line)]() mutable {
            try {
                log_.insertFirst(std::move(line));
            } catch (...) {
                // The line is lost; the request goes on.
            }
        });
    } catch (...) {
        // The line is lost; the request goes on.
    }
}

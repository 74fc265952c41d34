// The system's local time.
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    LocalTime now() override {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        // A failed conversion gives LocalTime's defaults, 1970-01-01 00:00:00, not an exception.
        if (!::localtime_r(&t, &tm)) return {};
        // tm counts years from 1900 and months from 0.
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
};

} // namespace

std::unique_ptr<Clock> systemClock() { return std::make_unique<SystemClock>(); }

} // namespace platform

// The system's local time.
#include "platform/clock.h"

#include <windows.h>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    LocalTime now() override {
        SYSTEMTIME t{};
        ::GetLocalTime(&t);
        // SYSTEMTIME holds the full year and counts months from 1, so the fields need no offsets,
        // unlike those of tm.
        return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    }
};

} // namespace

std::unique_ptr<Clock> systemClock() { return std::make_unique<SystemClock>(); }

} // namespace platform

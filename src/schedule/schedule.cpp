// The backup schedule: the clock's hour and minute events decide when a run starts, and the
// clock's guard keeps one failing reading from stopping the clock.
#include <exception>

#include "app/mainu.h"

namespace {

// Items of cbx_backupr.
constexpr int kEvery30Minutes = 1;
constexpr int kEveryHour = 2;
constexpr int kEvery2Hours = 3;
constexpr int kEvery3Hours = 4;
constexpr int kEvery4Hours = 5;

constexpr std::uint16_t kNoon = 12;

// Shown for a failure that carries no text of its own.
constexpr const char* kUnknownFailure = "알 수 없는 오류가 발생했습니다.";

} // namespace

void Tmainf::VrClock1HoursChanged(void* /*Sender*/, std::uint16_t Hours) {
    try {
        // Quiet hours pause this handler from 18 to 21 o'clock. The hour comes from the clock's
        // current reading, which within one reading is the event's hour.
        if (chk_free_time.Checked()) {
            const std::uint16_t now = VrClock1.Hours();
            if (now >= 18 && now <= 21) return;
        }
        // The selection is read at every event, so an unsaved change counts at once.
        switch (cbx_backupr.ItemIndex()) {
        case kEvery4Hours:
            if ((Hours & 3) == 0) RunBackup();
            break;
        case kEvery3Hours:
            if (Hours % 3 == 0) RunBackup();
            break;
        case kEvery2Hours:
            if ((Hours & 1) == 0) RunBackup();
            break;
        case kEveryHour:
            RunBackup();
            break;
        default:
            break;
        }
    } catch (...) {
        // A scheduled run that fails on its way out must not cost the day its noon sweep.
    }
    // Outside the guard: a failure of the sweep's own set-up reaches the clock's guard.
    if (Hours == kNoon) NoonSweep();
}

void Tmainf::VrClock1MinutesChanged(void* /*Sender*/, std::uint16_t Minutes) {
    // Only 18 and 19 o'clock are paused here: the half-hour rule runs again from 20:00.
    if (chk_free_time.Checked()) {
        const std::uint16_t now = VrClock1.Hours();
        if (now == 18 || now == 19) return;
    }
    if (cbx_backupr.ItemIndex() == kEvery30Minutes && (Minutes == 0 || Minutes == 30)) RunBackup();
}

void Tmainf::ClockTick() {
    // The clock's guard: a failure that leaves a handler is reported like any unhandled failure of
    // the application, and the next reading comes as usual.
    try {
        VrClock1.reading(clock.now());
    } catch (const std::exception& e) {
        shell.MessageBox(e.what(), form.Caption);
    } catch (...) {
        shell.MessageBox(kUnknownFailure, form.Caption);
    }
}

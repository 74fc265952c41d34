#pragma once
// The clock's timer thread for the Win32 window: a reading crosses to the window's thread with a
// blocking SendMessage; the window's procedure answers `message` with handOver().
#include <chrono>
#include <functional>

#include "controls/clock_loop.h"
#include "view_win/handles.h"

namespace view_win {

class ClockThread : public ClockLoop {
public:
    // window: the one whose procedure receives `message` and calls handOver(); reading runs there.
    ClockThread(Hwnd window, unsigned message, std::function<void()> reading,
                std::chrono::milliseconds period = std::chrono::milliseconds(1000));
};

} // namespace view_win

#pragma once
// The clock's timer thread for the Qt window: a reading crosses to the thread of the context object
// (the window's thread) with a blocking queued call.
#include <chrono>
#include <functional>

#include "controls/clock_loop.h"

class QObject;

namespace view_qt {

class ClockThread : public ClockLoop {
public:
    // reading runs on context's thread; it is skipped once the thread is stopping.
    ClockThread(QObject* context, std::function<void()> reading,
                std::chrono::milliseconds period = std::chrono::milliseconds(1000));
};

} // namespace view_qt

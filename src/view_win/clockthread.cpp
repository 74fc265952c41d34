#include "view_win/clockthread.h"

#include <windows.h>

namespace view_win {

ClockThread::ClockThread(Hwnd window, unsigned message, std::function<void()> reading, std::chrono::milliseconds period)
    : ClockLoop(
          std::move(reading),
          // Returns at once when the window is gone.
          [window, message] { ::SendMessageW(window, message, 0, 0); },
          // A peek delivers the messages sent to this thread.
          [] {
              MSG msg;
              ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
          },
          period) {}

} // namespace view_win

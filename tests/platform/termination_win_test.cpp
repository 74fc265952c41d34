// A close request posted by the window (end of session) reaches whoever waits on the event.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/termination.h"

TEST(WindowsTermination, PostedRequestSetsTheEventUntilDrained) {
    const auto requests = platform::watchTerminationRequests();
    EXPECT_EQ(requests->fd(), -1);
    HANDLE event = requests->event();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    requests->post();
    requests->post();  // two requests are still one close
    EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    requests->drain();
    EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

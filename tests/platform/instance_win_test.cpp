// One copy per session through a named mutex.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/instance.h"

TEST(WindowsInstance, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    // A name of this run's own, so that no other process's copy can hold it.
    const std::string name = "vorun_backup-test-" + std::to_string(::GetCurrentProcessId());
    auto first = platform::acquireSingleInstance(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::acquireSingleInstance(name));
    first.reset();
    EXPECT_TRUE(platform::acquireSingleInstance(name));
}

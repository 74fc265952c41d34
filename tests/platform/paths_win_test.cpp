// Drives on Windows are the system's own: paths stay as they are, the list is GetLogicalDrives'.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/paths.h"
#include "support/support.h"

// Nothing is normalised: the upper-case D, the trailing backslash, the share's leading double
// backslash and the relative form all come back unchanged.
TEST(WindowsPaths, ProgramPathsAreNativeAsTheyStand) {
    for (const char* path : {"c:\\vorun\\s.ini", "D:\\VORUN_BACKUP\\", "\\\\server\\share\\a.zip", "relative\\x"})
        EXPECT_EQ(platform::nativePath(path), path);
}

TEST(WindowsPaths, DrivesPresentAndTheCurrentOne) {
    testsupport::DriveRoot root("q");
    const auto letters = platform::driveLetters();
    // Order is part of the result, not only membership. Letters are lower case, and the machine
    // must have a C: drive.
    EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
    EXPECT_NE(std::find(letters.begin(), letters.end(), 'c'), letters.end());
    EXPECT_NE(std::find(letters.begin(), letters.end(), 'q'), letters.end());

    wchar_t saved[MAX_PATH + 1] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH + 1, saved), 0u);
    ASSERT_TRUE(::CreateDirectoryW(L"Q:\\VORUN_BACKUP", nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(L"Q:\\VORUN_BACKUP"));
    // The folder was set with an upper-case Q, yet the letter comes back in lower case, as in
    // driveLetters().
    EXPECT_EQ(platform::currentDrive(), std::optional<char>('q'));
    // Moves the process off Q: before root is destroyed at the end of the test.
    ASSERT_TRUE(::SetCurrentDirectoryW(saved));
}

TEST(WindowsPaths, ExecutableDirHoldsTheRunningProgram) {
    const std::string dir = platform::executableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_TRUE(testsupport::exists(dir + "test_platform.exe")) << dir;
}

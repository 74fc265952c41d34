// The profile file's rewrite, where it rests on what only POSIX has: a file-size limit of the
// process to make the write fail midway, a folder whose mode forbids writing, the mode bits of
// the file kept through the rewrite, and a link written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/profile.h"
#include "support/support.h"

using platform::ProfileFile;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(Profile, FailedRewriteKeepsTheOldFile) {
    TempDir dir;
    const std::string file = dir / "s.ini";
    const std::string before = "[ON]\r\nFD=1\r\nIP=" + std::string(400, 'x') + "\r\n";
    writeFile(file, before);

    // A file-size limit makes writing the new content fail midway, for root too.
    bool threw = false;
    {
        const testsupport::FileSizeLimit limit(100);
        try {
            ProfileFile(file).write("ON", "FD", "2");
        } catch (const platform::Error&) {
            threw = true;
        }
    }

    EXPECT_TRUE(threw);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"s.ini"});

    // A folder that cannot be written (root is not stopped by it, so only checked for users).
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0555);
        EXPECT_THROW(ProfileFile(file).write("ON", "FD", "2"), platform::Error);
        ::chmod(dir.path().c_str(), 0777);
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"s.ini"});
    }
}

TEST(Profile, RewriteKeepsModeAndWritesThroughLinks) {
    TempDir dir;
    const std::string real = dir / "real.ini";
    writeFile(real, "[ON]\nFD=1\n");
    ::chmod(real.c_str(), 0640);
    ASSERT_EQ(::symlink(real.c_str(), (dir / "s.ini").c_str()), 0);

    ProfileFile(dir / "s.ini").write("ON", "FD", "2");

    struct stat st {};
    ASSERT_EQ(::lstat((dir / "s.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(real), "[ON]\r\nFD=2\r\n");
}

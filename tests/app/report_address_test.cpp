// The address the runs are reported to, a secret: VORUN_REPORT_URL when set; else the one kept for
// the user next to s.ini, sealed on Windows and on Linux in a file only its owner may read; never
// in the clear on Windows, never anywhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "core/installation.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace {

class KeptReportAddress : public testing::Test {
protected:
    std::string folder() const { return dir.path() + (dir.path().find('\\') != std::string::npos ? "\\" : "/"); }
    std::string kept() const { return folder() + std::string(names::kReportAddressFile); }

    testsupport::TempDir dir;
    const testsupport::ScopedEnv none{std::string(names::kReportAddressVariable), std::nullopt};
};

TEST_F(KeptReportAddress, KeptForTheUserReplacedAndCleared) {
    const std::string url = "https://hc-ping.com/5bf66975-d4c7-4bf5-bcc8-b8d8a82ea278";
    EXPECT_EQ(program::reportAddress(folder()), "");
    ASSERT_TRUE(program::storeReportAddress(folder(), url));
    EXPECT_EQ(program::reportAddress(folder()), url);
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{std::string(names::kReportAddressFile)});
#ifdef _WIN32
    // Bound to the user by the seal.
    EXPECT_EQ(testsupport::readFile(kept()).find("hc-ping"), std::string::npos) << "kept in the clear";
#else
    EXPECT_TRUE(testsupport::ownerOnly(kept())) << "readable by others";
#endif

    const std::string other = "https://kuma.example.kr/api/push/Ab3xYz9";
    ASSERT_TRUE(program::storeReportAddress(folder(), other));
    EXPECT_EQ(program::reportAddress(folder()), other);
#ifndef _WIN32
    EXPECT_TRUE(testsupport::ownerOnly(kept()));
#endif

    EXPECT_TRUE(program::clearReportAddress(folder()));
    EXPECT_EQ(program::reportAddress(folder()), "");
    EXPECT_TRUE(testsupport::listDir(dir.path()).empty());
    EXPECT_TRUE(program::clearReportAddress(folder())) << "nothing to clear is no failure";
}

TEST_F(KeptReportAddress, TheEnvironmentWins) {
    ASSERT_TRUE(program::storeReportAddress(folder(), "https://hc-ping.com/kept"));
    const testsupport::ScopedEnv set(std::string(names::kReportAddressVariable), std::string("https://hc-ping.com/from-env"));
    EXPECT_EQ(program::reportAddress(folder()), "https://hc-ping.com/from-env");
}

} // namespace

// The service account's password at start-up: ISC_PASSWORD when set; else, on Windows, the one
// the installer sealed for the user next to s.ini (never written in the clear), a damaged one
// taken as none; on Linux only the environment.
#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "core/installation.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace {

class ServicePassword : public testing::Test {
protected:
    std::string folder() const { return dir.path() + (dir.path().find('\\') != std::string::npos ? "\\" : "/"); }
    std::string sealedFile() const { return folder() + std::string(names::kServicePasswordFile); }

    testsupport::TempDir dir;
};

TEST_F(ServicePassword, TheEnvironmentWinsAndNothingSetIsNone) {
    {
        const testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
        EXPECT_EQ(program::servicePassword(folder()), "");
    }
    program::storeServicePassword(folder(), "sealed one");
    const testsupport::ScopedEnv set("ISC_PASSWORD", "from the environment");
    EXPECT_EQ(program::servicePassword(folder()), "from the environment");
}

// A deployment's password file: its first line is the password, quotes and blanks its own.
TEST(ServicePasswordFile, TheFirstLineWithoutItsEndOrAByteOrderMark) {
    const struct {
        const char* bytes;
        const char* password;
    } cases[] = {
        {"masterkey", "masterkey"},
        {"masterkey\r\n", "masterkey"},
        {"masterkey\nsecond line\n", "masterkey"},
        {"\xEF\xBB\xBF비밀 \"번호\" \r\n", "비밀 \"번호\" "},
        {" /S \"", " /S \""},
        {"", ""},
        {"\r\nmasterkey", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(program::servicePasswordInFile(c.bytes), c.password) << c.bytes;
}

#ifdef _WIN32

TEST_F(ServicePassword, TheSealedOneIsReadAndNeverStoredInTheClear) {
    const testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
    ASSERT_TRUE(program::storeServicePassword(folder(), "masterkey"));
    EXPECT_EQ(testsupport::readFile(sealedFile()).find("masterkey"), std::string::npos);
    EXPECT_EQ(program::servicePassword(folder()), "masterkey");
    // Stored again: the new one replaces it.
    ASSERT_TRUE(program::storeServicePassword(folder(), "새 비밀번호"));
    EXPECT_EQ(program::servicePassword(folder()), "새 비밀번호");
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{std::string(names::kServicePasswordFile)});
}

TEST_F(ServicePassword, ADamagedSealIsNone) {
    const testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
    ASSERT_TRUE(program::storeServicePassword(folder(), "masterkey"));
    const std::string sealed = testsupport::readFile(sealedFile());
    testsupport::writeFile(sealedFile(), sealed.substr(0, sealed.size() / 2));
    EXPECT_EQ(program::servicePassword(folder()), "");
}

#else

TEST_F(ServicePassword, LinuxKeepsNothingOnDisk) {
    const testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
    EXPECT_FALSE(program::storeServicePassword(folder(), "masterkey"));
    EXPECT_TRUE(testsupport::listDir(dir.path()).empty());
    EXPECT_EQ(program::servicePassword(folder()), "");
}

#endif

} // namespace

// Loading DLLs by file name on Windows, and the check of a DLL's bitness before loading it.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/library.h"
#include "support/support.h"

namespace {

const bool k64Bit = sizeof(void*) == 8;

} // namespace

TEST(WindowsLibrary, LoadsBySearchAndFindsSymbols) {
    auto kernel = platform::loadLibrary("kernel32.dll");
    ASSERT_TRUE(kernel);
    EXPECT_NE(kernel->symbol("GetLocalTime"), nullptr);
    EXPECT_EQ(kernel->symbol("no_such_entry_point"), nullptr);
}

TEST(WindowsLibrary, DllOfTheOtherEditionIsRefusedInKoreanBeforeLoading) {
    // Built by the other MinGW compiler: 32-bit for the 64-bit suite and the other way round.
    const std::string dll = VORUN_TEST_OTHER_EDITION_DLL;
    ASSERT_TRUE(testsupport::exists(dll)) << dll;
    const std::string mine = k64Bit ? "64" : "32";
    const std::string its = k64Bit ? "32" : "64";
    try {
        platform::loadLibrary(dll);
        FAIL() << "a DLL of the other bitness loaded";
    } catch (const platform::Error& e) {
        const std::string message = e.what();
        EXPECT_EQ(e.code(), 193);  // ERROR_BAD_EXE_FORMAT, as the loader itself would say
        EXPECT_NE(message.find("이 프로그램은 " + mine + "비트용"), std::string::npos) << message;
        EXPECT_NE(message.find(its + "비트용 DLL을 불러올 수 없습니다"), std::string::npos) << message;
        EXPECT_NE(message.find(dll), std::string::npos) << message;
    }
}

TEST(WindowsLibrary, FailuresCarryThePathAndTheSystemsReason) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "fake.dll", "not a library");
    for (const std::string& file : {dir / "missing.dll", dir / "fake.dll", std::string("does-not-exist-9.dll")}) {
        try {
            platform::loadLibrary(file);
            ADD_FAILURE() << "loaded " << file;
        } catch (const platform::Error& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
            EXPECT_NE(e.code(), 0) << e.what();
        }
    }
    EXPECT_THROW(platform::loadLibrary(""), platform::Error);
}

// Loading shared libraries by file name.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "support/support.h"

TEST(Library, LoadsBySearchAndFindsSymbols) {
    auto z = platform::loadLibrary("libz.so.1");
    ASSERT_TRUE(z);
    using Version = const char* (*)();
    // symbol() gives an untyped address, so the cast must repeat the library's real signature; a
    // wrong one would still compile.
    auto version = reinterpret_cast<Version>(z->symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    // Only the major version is compared: a library reporting "1.3.1" yields "1.", so any 1.x
    // release passes.
    EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
    EXPECT_EQ(z->symbol("no_such_entry_point"), nullptr);

    // The Firebird client, as the service layer loads it by default.
    auto fb = platform::loadLibrary("libfbclient.so.2");
    // fb is not checked first because a failed load throws, as the next test shows; the client
    // must therefore be installed where the tests run.
    EXPECT_NE(fb->symbol("isc_service_attach"), nullptr);
}

TEST(Library, FailuresCarryTheLoadersMessage) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "fake.so", "not a library");
    struct Case {
        std::string file;
        std::string in_message;
    } cases[] = {
        {dir / "missing.so", "missing.so"},
        {dir / "fake.so", "fake.so"},
        {dir.path(), dir.path()},
        {"libdoes-not-exist.so.9", "libdoes-not-exist.so.9"},
        {"", platform::messages::kLibraryWithoutName},
    };
    for (const auto& c : cases) {
        try {
            platform::loadLibrary(c.file);
            ADD_FAILURE() << "loaded " << c.file;
        } catch (const platform::Error& e) {
            // Only a part of the message is looked for, as the loader's own wording differs
            // between systems.
            EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos) << e.what();
        }
    }
}

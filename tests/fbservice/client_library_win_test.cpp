// The client library on Windows: which file a request loads, and the bitness check before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "support/libraries.h"
#include "support/support.h"

using fbservice::ClientLibrary;
using fbservice::Error;

// Unlike the drive mapping elsewhere, the Windows path comes back with its backslashes and the
// case of its drive letter unchanged; only a missing extension is added. The dot in "vorun.v2"
// belongs to a folder and does not count as one.
TEST(WindowsClientLibrary, NamedFileIsTakenAsItStandsWithDllAdded) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"c:\\vorun\\fbclient", "c:\\vorun\\fbclient.dll"},
        {"C:\\vorun\\fbclient.dll", "C:\\vorun\\fbclient.dll"},
        {"c:\\vorun.v2\\fbclient", "c:\\vorun.v2\\fbclient.dll"},
    };
    for (const Case& c : cases) {
        ClientLibrary library;
        library.path = c.path;
        library.embedded = true;  // a named file wins over the embedded switch
        // A failed row does not stop the loop, so the path is added to the output to tell which
        // row it was.
        EXPECT_EQ(library.candidates(), std::vector<std::string>{c.expected}) << c.path;
    }
}

TEST(WindowsClientLibrary, EmptyPathUsesTheWindowsNames) {
    ClientLibrary library;
    // Order is part of the check: fbclient.dll comes first and fbembed.dll second. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(library.candidates(), (std::vector<std::string>{"fbclient.dll", "fbembed.dll"}));
    library.embedded = true;
    EXPECT_EQ(library.candidates(), std::vector<std::string>{"fbembed.dll"});
}

TEST(WindowsClientLibrary, OtherEditionsDllFailsInKoreanWithItsPath) {
    ClientLibrary library;
    library.path = VORUN_TEST_OTHER_EDITION_DLL;
    try {
        library.api();
        FAIL() << "a DLL of the other bitness was taken";
    } catch (const Error& e) {
        const std::string message = e.what();
        // The pointer size tells the bitness of the test itself, and the DLL has the other one: a
        // 64-bit run (8-byte pointers) expects the text about a 32-bit DLL, a 32-bit run the text
        // about a 64-bit one.
        EXPECT_NE(message.find(sizeof(void*) == 8 ? "32비트용 DLL을 불러올 수 없습니다" : "64비트용 DLL을 불러올 수 없습니다"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(VORUN_TEST_OTHER_EDITION_DLL), std::string::npos) << message;
    }
}

TEST(WindowsClientLibrary, LibraryWithoutTheServicesApiNamesTheMissingEntryPoint) {
    const std::string kernel = testsupport::systemLibraryPath("kernel32.dll");
    ASSERT_FALSE(kernel.empty());
    ClientLibrary library;
    // kernel32.dll is a valid Windows library without Firebird's functions, so loading gets as far
    // as the entry points and fails there.
    library.path = kernel;
    try {
        library.api();
        FAIL() << "kernel32.dll was taken for a Firebird client library";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), fbservice::messages::kMissingEntryPoint + kernel + ": isc_service_attach");
    }
}

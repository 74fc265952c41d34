// The client library: which file a request loads, how loading fails, and release(). These need
// the client library installed but no running server.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "support/libraries.h"
#include "support/support.h"

using fbservice::Error;
using fbservice::ClientLibrary;
namespace messages = fbservice::messages;

namespace {

// One row of the path table: the path given to the library and the one file name that must come
// out of it.
struct CandidateCase {
    // Also becomes the suffix of the generated test's name, so it must be unique in the table and
    // hold only characters gtest accepts there, such as letters and digits.
    const char* name;
    const char* path;
    const char* expected;  // relative to the drive root when it starts with '@', else as it stands
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in its output
// instead of the bytes of the struct.
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class ClientLibraryCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(ClientLibraryCandidates, NamesExactlyOneFile) {
    testsupport::DriveRoot drives("c");
    const CandidateCase& c = GetParam();
    ClientLibrary library;
    library.path = c.path;
    std::string expected = c.expected;
    // "@/c/vorun/fbclient.dll" becomes drives.path() + "/c/vorun/fbclient.dll". front() needs a
    // non-empty string, so a row must not leave expected empty.
    if (expected.front() == '@') expected = drives.path() + expected.substr(1);
    // Comparing whole vectors checks the count too: a second, fallback candidate would fail here
    // even if the first name were right.
    EXPECT_EQ(library.candidates(), std::vector<std::string>{expected});
    library.embedded = true;  // a named file wins over the embedded switch
    EXPECT_EQ(library.candidates(), std::vector<std::string>{expected});
}

// The extension is judged on the last path component alone: "c:\vorun.v2\fbclient" still gets
// ".dll", while "libfbclient.so.2" already has a dot and is kept. Drive-letter paths land under
// the drive root, with "C:" and "c:" both giving "/c"; paths starting with "/" keep their place.
INSTANTIATE_TEST_SUITE_P(
    Path, ClientLibraryCandidates,
    ::testing::Values(
        CandidateCase{"WindowsPathWithoutExtensionGetsDll", "c:\\vorun\\fbclient", "@/c/vorun/fbclient.dll"},
        CandidateCase{"WindowsPathWithDllKept", "C:\\vorun\\fbclient.dll", "@/c/vorun/fbclient.dll"},
        CandidateCase{"DotInFolderDoesNotCount", "c:\\vorun.v2\\fbclient", "@/c/vorun.v2/fbclient.dll"},
        CandidateCase{"OtherExtensionKept", "c:\\fb\\libfbclient.so.2", "@/c/fb/libfbclient.so.2"},
        CandidateCase{"NativePathWithoutExtensionGetsDll", "/opt/fb/fbclient", "/opt/fb/fbclient.dll"},
        CandidateCase{"NativePathWithExtensionKept", "/opt/fb/lib/libfbclient.so", "/opt/fb/lib/libfbclient.so"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ClientLibrary, EmptyPathUsesThePlatformClientLibraryEmbeddedOrNot) {
    ClientLibrary library;
    EXPECT_EQ(library.candidates(), std::vector<std::string>{"libfbclient.so.2"});
    library.embedded = true;
    EXPECT_EQ(library.candidates(), std::vector<std::string>{"libfbclient.so.2"});
    // Goes beyond the names and really loads the library, with embedded still set.
    EXPECT_NO_THROW(library.api());
}

TEST(ClientLibrary, MissingFileFailsWithThePathAndTheLoadersReason) {
    testsupport::DriveRoot drives("c");
    ClientLibrary library;
    library.path = "c:\\nowhere\\fbclient";
    // The message must name the file that was tried, with the drive mapped and ".dll" added, not
    // the setting as it was typed.
    const std::string file = drives.path() + "/c/nowhere/fbclient.dll";
    try {
        library.api();
        FAIL() << "a missing client library loaded";
    } catch (const Error& e) {
        const std::string message = e.what();
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this prefix.
        EXPECT_EQ(message.rfind(messages::kLibraryNotLoaded + file, 0), 0u) << message;
        EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    }
    // No fallback to the system's library when a file is named.
    EXPECT_THROW(library.api(), Error);
}

TEST(ClientLibrary, LibraryWithoutTheServicesApiNamesTheMissingEntryPoint) {
    const std::string zlib = testsupport::systemLibraryPath("libz.so.1");
    ASSERT_FALSE(zlib.empty()) << "the loader finds no libz.so.1";
    ClientLibrary library;
    // zlib is a genuine shared library that exports no Firebird functions, so the failure comes
    // from looking up an entry point and not from opening the file.
    library.path = zlib;
    try {
        library.api();
        FAIL() << "zlib was taken for a Firebird client library";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), messages::kMissingEntryPoint + zlib + ": isc_service_attach");
    }
}

TEST(ClientLibrary, LoadedLibraryStaysUntilReleaseThenTheSettingsOfThatMomentApply) {
    testsupport::TempDir dir;
    const std::string client = testsupport::linkClientLibraryAs(dir / "fbclient.dll");
    ASSERT_FALSE(client.empty());
    const std::string zlib = testsupport::systemLibraryPath("libz.so.1");
    ASSERT_FALSE(zlib.empty());

    ClientLibrary library;
    // Leaves out the extension, so the link made above is reached only through the ".dll" rule.
    library.path = dir / "fbclient";
    // Kept only to compare addresses: an equal address from the next call shows that the same
    // loaded API is handed out.
    const auto* first = &library.api();
    // Changing the setting alone changes nothing: the loaded library serves until released.
    library.path = zlib;
    EXPECT_EQ(&library.api(), first);

    // From here the next api() call has to read path again. It now names zlib, so the missing
    // entry point proves that the new setting was used.
    library.release();
    try {
        library.api();
        FAIL() << "release() kept the old library";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), messages::kMissingEntryPoint + zlib + ": isc_service_attach");
    }

    // Follows a load that failed, and the object must still be able to load a good library
    // afterwards.
    library.release();
    library.path = dir / "fbclient";
    EXPECT_NO_THROW(library.api());
    library.release();
    library.release();  // releasing twice is harmless
}

TEST(ServicePassword, ComesFromIscPassword) {
    {
        // The inner block ends this override before the next one begins, so the two never overlap.
        testsupport::ScopedEnv password("ISC_PASSWORD", "from-the-environment");
        EXPECT_EQ(fbservice::servicePasswordFromEnvironment(), "from-the-environment");
    }
    testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
    EXPECT_EQ(fbservice::servicePasswordFromEnvironment(), "");
}

} // namespace

// The driver link: which client library a request loads, how loading fails, and Release. These
// need the client library installed but no running server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "fbservice/fbservice.h"
#include "fbservice_support.h"
#include "support/support.h"

using fbservice::Error;
using fbservice::FDPhysFBDriverLink;

namespace {

// One row: the VendorLib setting and the single file it must lead to.
struct CandidateCase {
    const char* name;
    const char* vendorLib;
    const char* expected;  // relative to the drive root when it starts with '@', else as it stands
};

// Gives gtest a readable parameter in its output; it has to stay in the same namespace as
// CandidateCase to be found.
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class DriverLinkCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(DriverLinkCandidates, NamesExactlyOneFile) {
    testsupport::DriveRoot drives("c");
    const CandidateCase& c = GetParam();
    FDPhysFBDriverLink link;
    link.VendorLib = c.vendorLib;
    std::string expected = c.expected;
    // Only rows marked '@' depend on where the drive root lies: the mark is cut off and the root
    // put in its place. Other rows are compared literally.
    if (expected.front() == '@') expected = drives.path() + expected.substr(1);
    // A one-element vector also rules out further candidates behind the named file.
    EXPECT_EQ(link.candidates(), std::vector<std::string>{expected});
    link.Embedded = true;  // a named file wins over the embedded switch
    EXPECT_EQ(link.candidates(), std::vector<std::string>{expected});
}

// Each path form comes with and without an extension. "c:\fb\libfbclient.so.2" shows that any
// extension counts, not just ".dll", and "c:\vorun.v2\fbclient" that a dot in a folder name does
// not. The row names become part of the test names, so they must stay unique.
INSTANTIATE_TEST_SUITE_P(
    VendorLib, DriverLinkCandidates,
    ::testing::Values(
        CandidateCase{"WindowsPathWithoutExtensionGetsDll", "c:\\vorun\\fbclient", "@/c/vorun/fbclient.dll"},
        CandidateCase{"WindowsPathWithDllKept", "C:\\vorun\\fbclient.dll", "@/c/vorun/fbclient.dll"},
        CandidateCase{"DotInFolderDoesNotCount", "c:\\vorun.v2\\fbclient", "@/c/vorun.v2/fbclient.dll"},
        CandidateCase{"OtherExtensionKept", "c:\\fb\\libfbclient.so.2", "@/c/fb/libfbclient.so.2"},
        CandidateCase{"NativePathWithoutExtensionGetsDll", "/opt/fb/fbclient", "/opt/fb/fbclient.dll"},
        CandidateCase{"NativePathWithExtensionKept", "/opt/fb/lib/libfbclient.so", "/opt/fb/lib/libfbclient.so"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverLink, EmptyVendorLibUsesThePlatformClientLibraryEmbeddedOrNot) {
    FDPhysFBDriverLink link;
    EXPECT_EQ(link.candidates(), std::vector<std::string>{"libfbclient.so.2"});
    link.Embedded = true;
    // The same single name as before the switch: with no file named, Embedded makes no difference
    // to the candidates here.
    EXPECT_EQ(link.candidates(), std::vector<std::string>{"libfbclient.so.2"});
    EXPECT_NO_THROW(link.api());
}

TEST(DriverLink, MissingFileFailsWithThePathAndTheLoadersReason) {
    testsupport::DriveRoot drives("c");
    FDPhysFBDriverLink link;
    link.VendorLib = "c:\\nowhere\\fbclient";
    // What VendorLib turns into: drive c mapped below the root, separators turned round and ".dll"
    // added.
    const std::string file = drives.path() + "/c/nowhere/fbclient.dll";
    try {
        link.api();
        FAIL() << "a missing client library loaded";
    } catch (const Error& e) {
        const std::string message = e.what();
        // The path may stand anywhere in the message; only its presence is checked, along with the
        // loader's own reason.
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    }
    // No fallback to the system's library when a file is named.
    EXPECT_THROW(link.api(), Error);
}

TEST(DriverLink, LibraryWithoutTheServicesApiNamesTheMissingEntryPoint) {
    // Looks through a fixed list of folders and gives an empty string when none has the file,
    // which the assertion below turns into a clear failure.
    const std::string zlib = fbtest::systemLibrary("libz.so.1");
    ASSERT_FALSE(zlib.empty()) << "libz.so.1 not found in the system's library folders";
    FDPhysFBDriverLink link;
    link.VendorLib = zlib;
    try {
        link.api();
        FAIL() << "zlib was taken for a Firebird client library";
    } catch (const Error& e) {
        // The full text is compared, with the library's path first and the missing function's name
        // last.
        EXPECT_EQ(std::string(e.what()), zlib + " lacks the entry point isc_service_attach");
    }
}

TEST(DriverLink, LoadedLibraryStaysUntilReleaseThenTheSettingsOfThatMomentApply) {
    testsupport::TempDir dir;
    // Makes a symbolic link to the installed client library; an empty result means that library
    // was not found. The link's name must be new, since creating it over an existing file throws.
    const std::string client = fbtest::linkClientLibraryAs(dir / "fbclient.dll");
    ASSERT_FALSE(client.empty());
    const std::string zlib = fbtest::systemLibrary("libz.so.1");
    ASSERT_FALSE(zlib.empty());

    FDPhysFBDriverLink link;
    link.VendorLib = dir / "fbclient";
    // The address serves as the identity of the loaded API and is compared only while that library
    // is still held.
    const auto* first = &link.api();
    // Changing the setting alone changes nothing: the loaded library serves until released.
    link.VendorLib = zlib;
    EXPECT_EQ(&link.api(), first);

    // Drops the loaded library, so the next api() call goes by the current VendorLib, which is
    // zlib by now.
    link.Release();
    try {
        link.api();
        FAIL() << "Release kept the old library";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("lacks the entry point isc_service_attach"), std::string::npos) << e.what();
    }

    // The last load failed, so this Release comes after an error; a good library must still load
    // afterwards.
    link.Release();
    link.VendorLib = dir / "fbclient";
    EXPECT_NO_THROW(link.api());
    link.Release();
    link.Release();  // releasing twice is harmless
}

TEST(ServicePassword, ComesFromIscPassword) {
    const char* saved = std::getenv("ISC_PASSWORD");
    // Copied before the variable is changed, because setenv and unsetenv may invalidate the text
    // getenv points to. From then on saved only tells whether the variable was set at all.
    const std::string previous = saved ? saved : "";
    ::setenv("ISC_PASSWORD", "from-the-environment", 1);
    EXPECT_EQ(fbservice::service_password_from_environment(), "from-the-environment");
    ::unsetenv("ISC_PASSWORD");
    EXPECT_EQ(fbservice::service_password_from_environment(), "");
    // A variable that was set, even to an empty value, gets its old value back; one that was not
    // set stays removed by the unsetenv above. The checks in between are non-fatal, so a failed
    // one still reaches this line.
    if (saved) ::setenv("ISC_PASSWORD", previous.c_str(), 1);
}

} // namespace

// Drive letters as folders under the drive root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "support/support.h"

namespace fs = std::filesystem;
using testsupport::DriveRoot;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Restores the current folder when the test ends, whatever happens in it.
class CwdGuard {
public:
    // Saves the folder current at this moment, so the guard must be constructed before the test's
    // first move.
    CwdGuard() : saved_(fs::current_path()) {}
    // The error_code overload reports failure without throwing. An exception leaving a destructor
    // would end the whole test program, for instance if the saved folder had been removed
    // meanwhile.
    ~CwdGuard() {
        std::error_code ec;
        fs::current_path(saved_, ec);
    }

private:
    fs::path saved_;
};

} // namespace

// The letter becomes a lower-case folder under the root, backslashes turn into slashes, and a run
// of mixed separators shrinks to one: c:\\a\/\b gives /c/a/b below the root. A trailing separator
// survives, and the case of names after the letter is kept. Paths without a drive letter get the
// same separator treatment but no root in front.
TEST(Paths, NativePathMapping) {
    DriveRoot root("");
    const std::string r = root.path();
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"c:\\vorun\\", r + "/c/vorun/"},
        {"C:\\vorun\\s.ini", r + "/c/vorun/s.ini"},
        {"D:\\VORUN_BACKUP\\", r + "/d/VORUN_BACKUP/"},
        {"d:\\VORUN_BACKUP\\\\2401151430 deliver_center.zip", r + "/d/VORUN_BACKUP/2401151430 deliver_center.zip"},
        {"c:\\\\a\\/\\b", r + "/c/a/b"},
        {"c:", r + "/c"},
        {"c:\\", r + "/c/"},
        {"z:/mixed/forms", r + "/z/mixed/forms"},
        {"/opt/vorun/\\s.ini", "/opt/vorun/s.ini"},  // executable folder + "\s.ini"
        {"/already//native/", "/already/native/"},
        {"/plain", "/plain"},
        {"relative\\name", "relative/name"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::nativePath(c.in), c.out) << c.in;
}

// Each block has its own scope, so its variables are restored before the next block sets others.
// VORUN_DRIVES is used as given, less its trailing slashes; the other two blocks check the folders
// built from XDG_DATA_HOME and from HOME.
TEST(Paths, DriveRootFromEnvironment) {
    {
        ScopedEnv drives("VORUN_DRIVES", "/srv/drives//");
        EXPECT_EQ(platform::driveRoot(), "/srv/drives");
    }
    {
        ScopedEnv drives("VORUN_DRIVES", std::nullopt);
        ScopedEnv data("XDG_DATA_HOME", "/home/u/data");
        EXPECT_EQ(platform::driveRoot(), "/home/u/data/vorun-backup/drives");
        EXPECT_EQ(platform::nativePath("c:\\x"), "/home/u/data/vorun-backup/drives/c/x");
    }
    {
        ScopedEnv drives("VORUN_DRIVES", "");
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(platform::driveRoot(), "/home/someone/.local/share/vorun-backup/drives");
    }
}

TEST(Paths, DriveLettersAreTheFolderEntries) {
    // Created as d then c, while the list expected below is in alphabetical order.
    DriveRoot root("dc");
    TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), root.path() + "/x");               // a link to a folder: a drive
    fs::create_symlink(root.path() + "/missing", root.path() + "/y");       // dangling link: none
    testsupport::writeFile(root.path() + "/e", "not a drive");              // a file: none
    fs::create_directory(root.path() + "/zz");                              // two letters: none
    fs::create_directory(root.path() + "/F");                               // upper case: none
    fs::create_directory(root.path() + "/1");

    EXPECT_EQ(platform::driveLetters(), (std::vector<char>{'c', 'd', 'x'}));
}

// A root that does not exist yet gives an empty list, not an exception.
TEST(Paths, DriveLettersOfMissingRootIsEmpty) {
    TempDir dir;
    ScopedEnv drives("VORUN_DRIVES", dir.path() + "/nothing-here");
    EXPECT_TRUE(platform::driveLetters().empty());
}

TEST(Paths, CurrentDrive) {
    CwdGuard cwd;
    DriveRoot root("cd");
    TempDir outside;
    TempDir linked;
    fs::create_symlink(linked.path(), root.path() + "/m");
    fs::create_directories(root.drive('d') + "/VORUN_BACKUP/deeper");
    // The path root/dd starts with the text root/d, so a plain prefix comparison would report
    // drive d here. The match has to end at a folder boundary.
    fs::create_directories(root.path() + "/dd");  // a prefix of "d" by text but not a drive

    fs::current_path(root.drive('d'));
    EXPECT_EQ(platform::currentDrive(), std::optional<char>('d'));

    fs::current_path(root.drive('d') + "/VORUN_BACKUP/deeper");
    EXPECT_EQ(platform::currentDrive(), std::optional<char>('d'));

    // The system reports the resolved folder, which does not lie under the root by its text.
    // Finding m therefore requires comparing with what the link points to.
    fs::current_path(linked.path());  // reached without the link, still the linked drive
    EXPECT_EQ(platform::currentDrive(), std::optional<char>('m'));

    fs::current_path(root.path() + "/dd");
    EXPECT_EQ(platform::currentDrive(), std::nullopt);

    // The root itself holds the drives but belongs to none of them.
    fs::current_path(root.path());
    EXPECT_EQ(platform::currentDrive(), std::nullopt);

    fs::current_path(outside.path());
    EXPECT_EQ(platform::currentDrive(), std::nullopt);
}

TEST(Paths, ExecutableDirHoldsThisTest) {
    const std::string dir = platform::executableDir();
    ASSERT_FALSE(dir.empty());
    // The trailing slash is part of the result: file names are appended directly, as two lines
    // below.
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir.front(), '/');
    // Ties the test to its program's file name; renaming the executable breaks this check.
    EXPECT_TRUE(fs::exists(dir + "test_platform"));
}

// A mask must cover the whole name, ignoring case on both sides. A star may stand for nothing, a
// question mark for exactly one character, and *.* accepts names without a dot.
TEST(Paths, WildcardMatch) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"2401151430 deliver_center.zip", "*.zip", true},
        {"A.ZIP", "*.zip", true},
        {"a.Zip", "*.ZIP", true},
        {".zip", "*.zip", true},
        {"a.zip.tmp", "*.zip", false},
        {"a.zipx", "*.zip", false},
        {"azip", "*.zip", false},
        {"a.zip", "?.zip", true},
        {"ab.zip", "?.zip", false},
        {"noext", "*.*", true},
        {"anything", "*", true},
        {"", "*", true},
        {"abc", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abcb", "a*bc", false},
        {"abc", "abc", true},
        {"ABC", "abc", true},
        {"abcd", "abc", false},
        {"240115 x.fbk", "*.fbk", true},
    };
    // The case abcbc against a*bc needs backtracking: with the star empty, the first bc matches
    // but bc is left over, so the star must grow to take it and the last bc matches. For abcb no
    // length of the star works, because the name does not end in c.
    for (const auto& c : cases)
        EXPECT_EQ(platform::detail::wildcardMatch(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

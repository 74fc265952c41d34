// Windows' own rules for files: the read-only attribute, names beyond the ANSI code page, and
// masks matched against the long names only.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "support/support.h"

namespace {

// Two calls: with a null buffer the first returns the length in UTF-16 units, and the second fills
// a string of that size. The byte count is passed, so no terminator is converted or counted;
// c_str() supplies one to the callers. For example "사본.ini" is 10 bytes and becomes 6 units. Empty
// input gives a count of 0 and an empty string.
std::wstring wide(const std::string& s) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// FILE_ATTRIBUTE_NORMAL is set alone and so clears the read-only bit. ASSERT_TRUE needs a void
// function and returns only from this helper: if the call fails, the test is marked failed but its
// body runs on.
void setReadOnly(const std::string& file, bool on) {
    ASSERT_TRUE(::SetFileAttributesW(wide(file).c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
}

} // namespace

TEST(WindowsFiles, ReadOnlyFileIsNotDeleted) {
    testsupport::TempDir dir;
    const std::string file = dir / "2401011200 vorundb.zip";
    testsupport::writeFile(file, "archive");
    setReadOnly(file, true);
    EXPECT_FALSE(platform::deleteFile(file));
    EXPECT_TRUE(testsupport::exists(file));
    // The same file goes once the attribute is cleared, so it was the attribute that caused the
    // refusal above.
    setReadOnly(file, false);
    EXPECT_TRUE(platform::deleteFile(file));
    EXPECT_FALSE(testsupport::exists(file));
}

TEST(WindowsFiles, ReadOnlyIniIsNotRewritten) {
    testsupport::TempDir dir;
    const std::string ini = dir / "s.ini";
    testsupport::writeFile(ini, "[ON]\r\nDRIVE=d\r\n");
    setReadOnly(ini, true);
    EXPECT_THROW(platform::replaceFile(ini, "[ON]\r\nDRIVE=e\r\n"), platform::Error);
    EXPECT_EQ(testsupport::readFile(ini), "[ON]\r\nDRIVE=d\r\n");
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"s.ini"});  // no temporary file left
    // Cleared before dir leaves scope, since Windows refuses to delete a file that still has the
    // attribute.
    setReadOnly(ini, false);
}

TEST(WindowsFiles, KoreanNamesGoThroughTheWideCalls) {
    testsupport::TempDir dir;
    const std::string file = dir / "백업 설정.ini";
    platform::replaceFile(file, "first");
    platform::replaceFile(file, "second");
    EXPECT_EQ(testsupport::readFile(file), "second");
    EXPECT_TRUE(platform::fileExists(file));
    platform::copyFileSnapshot(file, dir / "사본.ini");
    EXPECT_EQ(testsupport::readFile(dir / "사본.ini"), "second");
    std::vector<std::string> names;
    platform::listFiles(dir.path() + "\\", "*.ini", names);
    // Sorted because no listing order is assumed. Names compare by their UTF-8 bytes, and 백 (EB B0
    // B1) comes before 사 (EC 82 AC).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"백업 설정.ini", "사본.ini"}));
    EXPECT_TRUE(platform::deleteFile(file));
}

TEST(WindowsFiles, MaskMatchesLongNamesOnlyAndSkipsFolders) {
    testsupport::TempDir dir;
    // On a volume that keeps short names, c.zipold has one ending in .ZIP, which the system's own
    // search would match against *.zip. B.ZIP requires a match that ignores case.
    for (const char* name : {"a.zip", "B.ZIP", "c.zipold", "d.zip.tmp-AbC123"}) testsupport::writeFile(dir / name, "x");
    ASSERT_TRUE(::CreateDirectoryW(wide(dir / "e.zip").c_str(), nullptr));
    std::vector<std::string> names;
    platform::listFiles(dir.path() + "\\", "*.zip", names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.ZIP", "a.zip"}));
    EXPECT_FALSE(platform::fileExists(dir / "e.zip"));
    EXPECT_TRUE(platform::entryExists(dir / "e.zip"));
    EXPECT_FALSE(platform::isRegularFile(dir / "e.zip"));
    EXPECT_TRUE(platform::isRegularFile(dir / "a.zip"));
}

TEST(WindowsFiles, RenameNeverReplaces) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a", "a");
    testsupport::writeFile(dir / "b", "b");
    EXPECT_THROW(platform::renameNoReplace(dir / "a", dir / "b"), platform::Error);
    EXPECT_EQ(testsupport::readFile(dir / "b"), "b");
    // This can succeed only if the refused rename above left its source in place.
    platform::renameNoReplace(dir / "a", dir / "c");
    EXPECT_EQ(testsupport::readFile(dir / "c"), "a");
    EXPECT_FALSE(testsupport::exists(dir / "a"));
}

TEST(WindowsFiles, PrivateFileGrantsTheRunningUserAlone) {
    testsupport::TempDir dir;
    const std::string file = dir / "2401151430 vorundb.fbk";
    platform::createPrivateFile(file);
    EXPECT_THROW(platform::createPrivateFile(file), platform::Error);  // never over what stands there
    EXPECT_TRUE(platform::isEmptyFile(file));

    // The user, and at most the system itself; never everyone, the users' group or the folder's
    // inherited entries.
    EXPECT_TRUE(testsupport::ownerOnly(file));
}

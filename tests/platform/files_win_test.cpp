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

std::wstring wide(const std::string& s) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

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
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"백업 설정.ini", "사본.ini"}));
    EXPECT_TRUE(platform::deleteFile(file));
}

TEST(WindowsFiles, MaskMatchesLongNamesOnlyAndSkipsFolders) {
    testsupport::TempDir dir;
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

    DWORD size = 0;
    ::GetFileSecurityW(wide(file).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    ASSERT_GT(size, 0u);
    std::vector<char> buffer(size);
    ASSERT_TRUE(::GetFileSecurityW(wide(file).c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<char> user(n);
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), n, &n));
    ::CloseHandle(token);
    const PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    // The user, and at most the system itself (Wine adds it when it reads the list back from the
    // file's mode); never everyone, the users' group or the folder's inherited entries.
    ASSERT_GE(dacl->AceCount, 1);
    bool userGranted = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (::EqualSid(sid, me)) {
            userGranted = true;
            continue;
        }
        EXPECT_TRUE(::IsWellKnownSid(sid, WinLocalSystemSid)) << "entry " << i << " grants someone else";
    }
    EXPECT_TRUE(userGranted);
}

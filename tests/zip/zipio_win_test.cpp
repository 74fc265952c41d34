// The followed backup file is read with every sharing: the service keeps writing it, and may
// delete it when it fails, while the zip writer holds it open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/support.h"
#include "zip/zipio.h"

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }  // ASCII test paths

} // namespace

TEST(WindowsZipInput, WriterMayGoOnWritingAndDeleteWhileItIsRead) {
    testsupport::TempDir dir;
    const std::string file = dir / "2401151430 vorundb.fbk";
    HANDLE writer = ::CreateFileW(wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(writer, "first", 5, &wrote, nullptr));

    auto in = zip::detail::InputFile::openIfExists(file, file);
    ASSERT_TRUE(in);
    unsigned char buf[16] = {};
    EXPECT_EQ(in->read(buf, sizeof buf), 5u);
    ASSERT_TRUE(::WriteFile(writer, "-more", 5, &wrote, nullptr));
    EXPECT_EQ(in->read(buf, sizeof buf), 5u);  // the end moves on as the writer writes
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), 5), "-more");
    ::CloseHandle(writer);

    EXPECT_TRUE(::DeleteFileW(wide(file).c_str())) << ::GetLastError();
}

TEST(WindowsZipInput, MissingFileIsNoErrorWhileWaitingForIt) {
    testsupport::TempDir dir;
    EXPECT_FALSE(zip::detail::InputFile::openIfExists(dir / "not-yet.fbk", "not-yet.fbk"));
    EXPECT_FALSE(zip::detail::InputFile::openIfExists(dir / "no-folder/not-yet.fbk", "not-yet.fbk"));
}

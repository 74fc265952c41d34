// File operations on program paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "support/support.h"

namespace fs = std::filesystem;
using testsupport::DriveRoot;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Sets the local time zone for the scope.
class TzGuard {
public:
    explicit TzGuard(const char* tz) : variable_(std::in_place, "TZ", tz) { ::tzset(); }
    ~TzGuard() {
        variable_.reset();
        ::tzset();
    }

private:
    std::optional<testsupport::ScopedEnv> variable_;
};

} // namespace

TEST(Files, FileExists) {
    DriveRoot root("c");
    const std::string c = root.drive('c');
    writeFile(c + "/s.ini", "x");
    fs::create_directory(c + "/VORUN_BACKUP");
    fs::create_symlink(c + "/s.ini", c + "/to-file");
    fs::create_symlink(c + "/VORUN_BACKUP", c + "/to-folder");
    fs::create_symlink(c + "/gone", c + "/dangling");

    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"c:\\s.ini", true},          {"C:\\S.INI", false},  // names keep their case on this side
        {"c:\\\\s.ini", true},        {"c:\\VORUN_BACKUP", false}, {"c:\\VORUN_BACKUP\\", false},
        {"c:\\to-file", true},        {"c:\\to-folder", false},    {"c:\\dangling", false},
        {"c:\\missing", false},       {"d:\\s.ini", false},        {"", false},
    };
    for (const auto& k : cases) EXPECT_EQ(platform::fileExists(k.path), k.exists) << k.path;
    EXPECT_TRUE(platform::fileExists(c + "/s.ini"));  // native paths too
}

// The store database's copy: fresh every time, never through a link, private, never torn.
TEST(Files, CopyFileSnapshotReplacesWhateverStandsThereWithoutFollowingIt) {
    TempDir dir, outside;
    std::string big(3 * 1024 * 1024 + 17, '\0');  // more than one copy chunk
    std::mt19937 rng(11);
    for (auto& b : big) b = static_cast<char>(rng());
    writeFile(dir / "db.fdb", big);
    ::chmod((dir / "db.fdb").c_str(), 0644);
    writeFile(outside / "other.fdb", "another database");

    const std::function<void(const std::string&)> plants[] = {
        [](const std::string&) {},                                                  // nothing there
        [](const std::string& at) { writeFile(at, "an old copy"); },                // a stale copy
        [&](const std::string& at) { fs::create_symlink(outside / "other.fdb", at); },  // a link
        [&](const std::string& at) { fs::create_symlink(outside / "none.fdb", at); },   // a dangling link
    };
    for (const auto& plant : plants) {
        const std::string copy = dir / "copy.fdb";
        fs::remove(copy);
        plant(copy);
        platform::copyFileSnapshot(dir / "db.fdb", copy);
        EXPECT_FALSE(fs::is_symlink(copy));
        EXPECT_EQ(readFile(copy), big);
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner only";
    }
    EXPECT_EQ(readFile(outside / "other.fdb"), "another database");
    EXPECT_FALSE(fs::exists(outside / "none.fdb"));

    // Failures leave nothing under the copy's name, and never touch the source.
    EXPECT_THROW(platform::copyFileSnapshot(dir / "missing.fdb", dir / "a.fdb"), platform::Error);
    EXPECT_THROW(platform::copyFileSnapshot(dir / "db.fdb", dir / "no-folder/a.fdb"), platform::Error);
    fs::create_hard_link(dir / "db.fdb", dir / "same.fdb");
    EXPECT_THROW(platform::copyFileSnapshot(dir / "db.fdb", dir / "same.fdb"), platform::Error);
    EXPECT_EQ(readFile(dir / "db.fdb"), big);
    EXPECT_FALSE(fs::exists(dir / "a.fdb"));
}

TEST(Files, CopyFileSnapshotNeverKeepsACopyTakenWhileTheSourceChanged) {
    TempDir dir;
    const std::string database = dir / "db.fdb";
    writeFile(database, std::string(3 * 1024 * 1024, 'a'));
    struct Change {
        const char* name;
        std::function<void(int)> apply;  // the n-th change
    };
    // The store application writing while the copy is taken: in place, where neither the size nor
    // (on a coarse clock) the times need show it, or growing the file.
    const Change changes[] = {
        {"in place",
         [&](int n) {
             std::fstream f(database, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(1024 * 1024);
             f.write(reinterpret_cast<const char*>(&n), sizeof n);
         }},
        {"appended", [&](int) { std::ofstream(database, std::ios::binary | std::ios::app) << "more"; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        int copies = 0;
        platform::detail::setSnapshotCopiedHook([&] { change.apply(++copies); });
        try {
            platform::copyFileSnapshot(database, dir / "copy.fdb");
            ADD_FAILURE() << "a copy of a changing file was kept";
        } catch (const platform::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("데이터베이스 파일이 복사하는 동안 계속 바뀌어", 0), 0u) << e.what();
        }
        EXPECT_EQ(copies, 3) << "taken again twice before giving up";
        EXPECT_FALSE(fs::exists(dir / "copy.fdb"));

        // A writer that pauses after the first change: the second copy is whole and kept.
        copies = 0;
        platform::detail::setSnapshotCopiedHook([&] {
            if (++copies == 1) change.apply(100);
        });
        platform::copyFileSnapshot(database, dir / "copy.fdb");
        EXPECT_EQ(copies, 2);
        EXPECT_EQ(readFile(dir / "copy.fdb"), readFile(database));
        platform::detail::setSnapshotCopiedHook({});
    }
}

TEST(Files, EntriesRegularFilesAndRenamesThatNeverReplace) {
    TempDir dir;
    writeFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "none", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    for (const char* name : {"file", "folder", "link", "dangling", "pipe"}) EXPECT_TRUE(platform::entryExists(dir / name)) << name;
    EXPECT_FALSE(platform::entryExists(dir / "none"));
    EXPECT_TRUE(platform::isRegularFile(dir / "file"));
    EXPECT_TRUE(platform::isRegularFile(dir / "link"));
    for (const char* name : {"folder", "dangling", "pipe", "none"}) EXPECT_FALSE(platform::isRegularFile(dir / name)) << name;

    writeFile(dir / "new", "new");
    EXPECT_THROW(platform::renameNoReplace(dir / "new", dir / "file"), platform::Error);
    EXPECT_EQ(readFile(dir / "file"), "x");
    EXPECT_EQ(readFile(dir / "new"), "new");
    platform::renameNoReplace(dir / "new", dir / "moved");
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(readFile(dir / "moved"), "new");
}

// Read-only means kept, as Windows' attribute does it: neither deleted nor rewritten.
TEST(Files, ReadOnlyFilesAreNeitherDeletedNorReplaced) {
    TempDir dir;
    writeFile(dir / "archive.zip", "PK");
    writeFile(dir / "s.ini", "[ON]\r\n");
    ::chmod((dir / "archive.zip").c_str(), 0444);
    ::chmod((dir / "s.ini").c_str(), 0444);
    EXPECT_FALSE(platform::deleteFile(dir / "archive.zip"));
    EXPECT_TRUE(fs::exists(dir / "archive.zip"));
    EXPECT_THROW(platform::replaceFile(dir / "s.ini", "[ON]\r\nAT=1\r\n"), platform::Error);
    EXPECT_EQ(readFile(dir / "s.ini"), "[ON]\r\n");
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"archive.zip", "s.ini"}));
}

TEST(Files, FailedCopyLeavesNoPartialTarget) {
    TempDir dir;
    writeFile(dir / "src.fbk", std::string(2 * 1024 * 1024, 'x'));

    // A file-size limit makes the copy fail midway, for root too.
    bool copied = true;
    {
        const testsupport::FileSizeLimit limit(64 * 1024);
        try {
            platform::copyFileSnapshot(dir / "src.fbk", dir / "dst.fbk");
        } catch (const platform::Error&) {
            copied = false;
        }
    }

    EXPECT_FALSE(copied);
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"src.fbk"});
}

TEST(Files, DeleteAndCreateDir) {
    DriveRoot root("d");
    const std::string d = root.drive('d');

    platform::createDir("d:\\VORUN_BACKUP\\");
    EXPECT_TRUE(fs::is_directory(d + "/VORUN_BACKUP"));
    platform::createDir("d:\\VORUN_BACKUP\\");  // exists: ignored
    platform::createDir("d:\\a\\b\\c");         // parent missing: one level only, ignored
    EXPECT_FALSE(fs::exists(d + "/a"));
    platform::createDir("q:\\VORUN_BACKUP\\");  // no such drive: ignored
    EXPECT_FALSE(fs::exists(root.path() + "/q"));

    writeFile(d + "/VORUN_BACKUP/x.fbk", "x");
    EXPECT_TRUE(platform::deleteFile("D:\\VORUN_BACKUP\\x.fbk"));
    EXPECT_FALSE(fs::exists(d + "/VORUN_BACKUP/x.fbk"));
    EXPECT_FALSE(platform::deleteFile("d:\\VORUN_BACKUP\\x.fbk"));  // already gone
    EXPECT_FALSE(platform::deleteFile("d:\\VORUN_BACKUP"));         // a folder stays
    EXPECT_TRUE(fs::is_directory(d + "/VORUN_BACKUP"));
}

TEST(Files, ListFiles) {
    DriveRoot root("d");
    const std::string b = root.drive('d') + "/VORUN_BACKUP";
    fs::create_directory(b);
    for (const char* name : {"2401151430 deliver_center.zip", "A.ZIP", ".hidden.zip", "notes.txt", "a.zip.tmp",
                             "240115.Zip", "noext"})
        writeFile(b + "/" + name, "z");
    fs::create_directory(b + "/x.zip");
    TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), b + "/folder-link.zip");
    fs::create_symlink(b + "/notes.txt", b + "/file-link.zip");

    struct Case {
        const char* folder;
        const char* mask;
        std::vector<std::string> names;  // sorted
    } cases[] = {
        {"d:\\VORUN_BACKUP\\", "*.zip",
         {".hidden.zip", "240115.Zip", "2401151430 deliver_center.zip", "A.ZIP", "file-link.zip"}},
        {"D:\\VORUN_BACKUP\\", "*.ZIP",
         {".hidden.zip", "240115.Zip", "2401151430 deliver_center.zip", "A.ZIP", "file-link.zip"}},
        {"d:\\VORUN_BACKUP\\", "24*.zip", {"240115.Zip", "2401151430 deliver_center.zip"}},
        {"d:\\VORUN_BACKUP\\", "?.zip", {"A.ZIP"}},
        {"d:\\VORUN_BACKUP\\", "*.*",
         {".hidden.zip", "240115.Zip", "2401151430 deliver_center.zip", "A.ZIP", "a.zip.tmp", "file-link.zip",
          "noext", "notes.txt"}},
        {"d:\\VORUN_BACKUP\\", "*.fbk", {}},
        {"d:\\VORUN_BACKUP", "\\*.txt", {"notes.txt"}},  // joined as given
        {"d:\\NOT_THERE\\", "*.zip", {}},
        {"k:\\VORUN_BACKUP\\", "*.zip", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out{"kept"};
        platform::listFiles(c.folder, c.mask, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), "kept") << "appends, never clears";
        out.erase(out.begin());
        EXPECT_EQ(sorted(out), c.names) << c.folder << c.mask;
    }

    // File-system order, as the folder reads.
    std::vector<std::string> order;
    for (const auto& e : fs::directory_iterator(b)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) order.push_back(name);
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, "noext") == 0) order.push_back(name);
    }
    std::vector<std::string> listed;
    platform::listFiles("d:\\VORUN_BACKUP\\", "no*", listed);
    EXPECT_EQ(listed, order);
}

TEST(Files, LastWriteTime) {
    TzGuard tz("KST-9");
    TempDir dir;
    writeFile(dir / "a.fbk", "x");
    const timeval times[2] = {{1705296600, 0}, {1705296600, 0}};  // 2024-01-15 05:30:00 UTC
    ASSERT_EQ(::utimes((dir / "a.fbk").c_str(), times), 0);
    EXPECT_EQ(platform::lastWriteTime(dir / "a.fbk"), (platform::LocalTime{2024, 1, 15, 14, 30, 0}));

    const timeval leap[2] = {{1709218799, 0}, {1709218799, 0}};  // 2024-02-29 14:59:59 UTC
    ASSERT_EQ(::utimes((dir / "a.fbk").c_str(), leap), 0);
    EXPECT_EQ(platform::lastWriteTime(dir / "a.fbk"), (platform::LocalTime{2024, 2, 29, 23, 59, 59}));

    try {
        platform::lastWriteTime(dir / "missing.fbk");
        FAIL() << "no error for a missing file";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.fbk"), std::string::npos) << e.what();
    }
}

TEST(Files, ReplaceFile) {
    TempDir dir;
    platform::replaceFile(dir / "a.txt", "one");
    EXPECT_EQ(readFile(dir / "a.txt"), "one");
    platform::replaceFile(dir / "a.txt", std::string("t\0o", 3));
    EXPECT_EQ(readFile(dir / "a.txt"), std::string("t\0o", 3));
    platform::replaceFile(dir / "a.txt", "");
    EXPECT_EQ(readFile(dir / "a.txt"), "");
    EXPECT_THROW(platform::replaceFile(dir / "none/a.txt", "x"), platform::Error);
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"a.txt"});
}

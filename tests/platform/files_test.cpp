// File operations on program paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/copy_digest.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/support.h"

namespace fs = std::filesystem;
using testsupport::DriveRoot;
using testsupport::makeSymlink;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

constexpr const char* kNoLinks = "this system makes no symbolic links for the program";

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A fresh copy of the database stands under copy: a file of its own with the database's bytes,
// readable by its owner only.
void expectFreshCopy(const std::string& copy, const std::string& bytes) {
    EXPECT_FALSE(fs::is_symlink(copy));
    EXPECT_EQ(readFile(copy), bytes);
    EXPECT_TRUE(testsupport::ownerOnly(copy)) << "readable by its owner only";
}

} // namespace

TEST(Files, FileExists) {
    DriveRoot root("c");
    const std::string c = root.drive('c');
    writeFile(c + "/s.ini", "x");
    fs::create_directory(c + "/VORUN_BACKUP");

    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        // Names keep their case where the file system tells names apart by it; on Windows
        // "C:\\S.INI" is "c:\\s.ini".
        {"c:\\s.ini", true},          {"C:\\S.INI", !testsupport::caseSensitiveNames()},
        {"c:\\\\s.ini", true},        {"c:\\VORUN_BACKUP", false}, {"c:\\VORUN_BACKUP\\", false},
        {"c:\\missing", false},       {"d:\\s.ini", false},        {"", false},
    };
    for (const auto& k : cases) EXPECT_EQ(platform::fileExists(k.path), k.exists) << k.path;
    EXPECT_TRUE(platform::fileExists(c + "/s.ini"));  // native paths too
}

// A link counts when the file it leads to exists.
TEST(Files, FileExistsThroughLinks) {
    DriveRoot root("c");
    const std::string c = root.drive('c');
    writeFile(c + "/s.ini", "x");
    fs::create_directory(c + "/VORUN_BACKUP");
    if (!makeSymlink(c + "/s.ini", c + "/to-file")) GTEST_SKIP() << kNoLinks;
    makeSymlink(c + "/VORUN_BACKUP", c + "/to-folder");
    makeSymlink(c + "/gone", c + "/dangling");

    struct Case {
        const char* path;
        bool exists;
    } cases[] = {{"c:\\to-file", true}, {"c:\\to-folder", false}, {"c:\\dangling", false}};
    for (const auto& k : cases) EXPECT_EQ(platform::fileExists(k.path), k.exists) << k.path;
}

// The store database's copy: fresh every time, private, never torn.
TEST(Files, CopyFileSnapshotReplacesWhateverStandsThere) {
    TempDir dir;
    std::string big(3 * 1024 * 1024 + 17, '\0');  // more than one copy chunk
    std::mt19937 rng(11);
    for (auto& b : big) b = static_cast<char>(rng());
    writeFile(dir / "db.fdb", big);
    // A database others may read: the copy still is its owner's alone.
    testsupport::makeReadableByAll(dir / "db.fdb");
    ASSERT_FALSE(testsupport::ownerOnly(dir / "db.fdb"));

    const std::function<void(const std::string&)> plants[] = {
        [](const std::string&) {},                                    // nothing there
        [](const std::string& at) { writeFile(at, "an old copy"); },  // a stale copy
    };
    for (const auto& plant : plants) {
        const std::string copy = dir / "copy.fdb";
        fs::remove(copy);
        plant(copy);
        platform::copyFileSnapshot(dir / "db.fdb", copy);
        expectFreshCopy(copy, big);
    }

    // Failures leave nothing under the copy's name, and never touch the source.
    EXPECT_THROW(platform::copyFileSnapshot(dir / "missing.fdb", dir / "a.fdb"), platform::Error);
    EXPECT_THROW(platform::copyFileSnapshot(dir / "db.fdb", dir / "no-folder/a.fdb"), platform::Error);
    fs::create_hard_link(dir / "db.fdb", dir / "same.fdb");
    EXPECT_THROW(platform::copyFileSnapshot(dir / "db.fdb", dir / "same.fdb"), platform::Error);
    EXPECT_EQ(readFile(dir / "db.fdb"), big);
    EXPECT_FALSE(fs::exists(dir / "a.fdb"));
}

// A link under the copy's name is removed, never followed: what it leads to stays as it was.
TEST(Files, CopyFileSnapshotNeverFollowsALinkStandingThere) {
    TempDir dir, outside;
    const std::string bytes = "the store database";
    writeFile(dir / "db.fdb", bytes);
    testsupport::makeReadableByAll(dir / "db.fdb");
    writeFile(outside / "other.fdb", "another database");
    const std::string copy = dir / "copy.fdb";
    if (!makeSymlink(outside / "other.fdb", copy)) GTEST_SKIP() << kNoLinks;
    platform::copyFileSnapshot(dir / "db.fdb", copy);
    expectFreshCopy(copy, bytes);
    EXPECT_EQ(readFile(outside / "other.fdb"), "another database");

    fs::remove(copy);
    makeSymlink(outside / "none.fdb", copy);  // dangling
    platform::copyFileSnapshot(dir / "db.fdb", copy);
    expectFreshCopy(copy, bytes);
    EXPECT_FALSE(fs::exists(outside / "none.fdb"));
}

TEST(Files, EntriesRegularFilesAndRenamesThatNeverReplace) {
    TempDir dir;
    writeFile(dir / "file", "x");
    fs::create_directory(dir / "folder");

    for (const char* name : {"file", "folder"}) EXPECT_TRUE(platform::entryExists(dir / name)) << name;
    EXPECT_FALSE(platform::entryExists(dir / "none"));
    EXPECT_TRUE(platform::isRegularFile(dir / "file"));
    for (const char* name : {"folder", "none"}) EXPECT_FALSE(platform::isRegularFile(dir / name)) << name;

    writeFile(dir / "new", "new");
    EXPECT_THROW(platform::renameNoReplace(dir / "new", dir / "file"), platform::Error);
    EXPECT_EQ(readFile(dir / "file"), "x");
    EXPECT_EQ(readFile(dir / "new"), "new");
    platform::renameNoReplace(dir / "new", dir / "moved");
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(readFile(dir / "moved"), "new");
}

// A link is an entry even when it leads nowhere; it is a regular file when its file is one.
TEST(Files, LinksAreEntriesAndCountAsWhatTheyLeadTo) {
    TempDir dir;
    writeFile(dir / "file", "x");
    if (!makeSymlink(dir / "file", dir / "link")) GTEST_SKIP() << kNoLinks;
    makeSymlink(dir / "none", dir / "dangling");
    for (const char* name : {"link", "dangling"}) EXPECT_TRUE(platform::entryExists(dir / name)) << name;
    EXPECT_TRUE(platform::isRegularFile(dir / "link"));
    EXPECT_FALSE(platform::isRegularFile(dir / "dangling"));
}

TEST(Files, APipeIsAnEntryButNoRegularFile) {
    TempDir dir;
    if (!testsupport::makeFifo(dir / "pipe")) GTEST_SKIP() << "this system's file systems hold no named pipes";
    EXPECT_TRUE(platform::entryExists(dir / "pipe"));
    EXPECT_FALSE(platform::isRegularFile(dir / "pipe"));
}

// Read-only means kept, as Windows' attribute does it: neither deleted nor rewritten.
TEST(Files, ReadOnlyFilesAreNeitherDeletedNorReplaced) {
    TempDir dir;
    writeFile(dir / "archive.zip", "PK");
    writeFile(dir / "s.ini", "[ON]\r\n");
    testsupport::makeReadOnly(dir / "archive.zip");
    testsupport::makeReadOnly(dir / "s.ini");
    EXPECT_FALSE(platform::deleteFile(dir / "archive.zip"));
    EXPECT_TRUE(fs::exists(dir / "archive.zip"));
    EXPECT_THROW(platform::replaceFile(dir / "s.ini", "[ON]\r\nAT=1\r\n"), platform::Error);
    EXPECT_EQ(readFile(dir / "s.ini"), "[ON]\r\n");
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"archive.zip", "s.ini"}));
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

    struct Case {
        const char* folder;
        const char* mask;
        std::vector<std::string> names;  // sorted
    } cases[] = {
        {"d:\\VORUN_BACKUP\\", "*.zip", {".hidden.zip", "240115.Zip", "2401151430 deliver_center.zip", "A.ZIP"}},
        {"D:\\VORUN_BACKUP\\", "*.ZIP", {".hidden.zip", "240115.Zip", "2401151430 deliver_center.zip", "A.ZIP"}},
        {"d:\\VORUN_BACKUP\\", "24*.zip", {"240115.Zip", "2401151430 deliver_center.zip"}},
        {"d:\\VORUN_BACKUP\\", "?.zip", {"A.ZIP"}},
        {"d:\\VORUN_BACKUP\\", "*.*",
         {".hidden.zip", "240115.Zip", "2401151430 deliver_center.zip", "A.ZIP", "a.zip.tmp", "noext", "notes.txt"}},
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

// A link to a file is listed like the file; a link to a folder is not, as a folder is not.
TEST(Files, ListFilesTakesLinksToFilesNotToFolders) {
    DriveRoot root("d");
    const std::string b = root.drive('d') + "/VORUN_BACKUP";
    fs::create_directory(b);
    writeFile(b + "/a.zip", "z");
    writeFile(b + "/notes.txt", "z");
    TempDir elsewhere;
    if (!makeSymlink(elsewhere.path(), b + "/folder-link.zip")) GTEST_SKIP() << kNoLinks;
    makeSymlink(b + "/notes.txt", b + "/file-link.zip");

    for (const char* mask : {"*.zip", "*.*"}) {
        std::vector<std::string> out;
        platform::listFiles("d:\\VORUN_BACKUP\\", mask, out);
        const std::vector<std::string> expected = std::string(mask) == "*.zip"
                                                      ? std::vector<std::string>{"a.zip", "file-link.zip"}
                                                      : std::vector<std::string>{"a.zip", "file-link.zip", "notes.txt"};
        EXPECT_EQ(sorted(out), expected) << mask;
    }
}

// The last write as this system's local wall clock shows it, a leap day too. (The zone's own
// arithmetic for a zone set for the process is checked where a process may set one.)
TEST(Files, LastWriteTimeIsTheLocalTime) {
    TempDir dir;
    writeFile(dir / "a.fbk", "x");
    for (const platform::LocalTime& t : {platform::LocalTime{2024, 1, 15, 14, 30, 0}, platform::LocalTime{2024, 2, 29, 23, 59, 59}}) {
        testsupport::setLastWriteLocalTime(dir / "a.fbk", t);
        EXPECT_EQ(platform::lastWriteTime(dir / "a.fbk"), t);
    }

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

// The copy's digest sees every change of the bytes, their place and their number, and nothing of
// how the reads cut them.
TEST(Files, TheCopysDigestTellsEveryChangeAndNoCut) {
    std::mt19937 random(7);
    std::string bytes(1000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    auto digestOf = [](const std::string& b, std::size_t cut) {
        platform::detail::Digest d;
        const auto* p = reinterpret_cast<const unsigned char*>(b.data());
        for (std::size_t at = 0; at < b.size(); at += cut) d.add(p + at, std::min(cut, b.size() - at));
        return d.value();
    };
    const auto whole = digestOf(bytes, bytes.size());
    for (std::size_t cut : {1u, 7u, 63u, 64u, 65u, 333u, 500u}) EXPECT_EQ(digestOf(bytes, cut), whole) << cut;

    std::string swapped = bytes;  // two 64-byte stripes trade places
    std::swap_ranges(swapped.begin(), swapped.begin() + 64, swapped.begin() + 64);
    std::string flipped = bytes;  // one bit, in the tail a stripe does not fill
    flipped[999] = static_cast<char>(flipped[999] ^ 1);
    std::string longer = bytes + '\0';
    std::string moved = bytes;  // the same bytes, some of them a little further on
    std::rotate(moved.begin() + 300, moved.begin() + 340, moved.begin() + 400);
    for (const std::string* other : {&swapped, &flipped, &longer, &moved}) EXPECT_NE(digestOf(*other, 100), whole);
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
    auto inPlaceAt = [&](std::streamoff at) {
        return [&database, at](int n) {
            std::fstream f(database, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(at);
            f.write(reinterpret_cast<const char*>(&n), sizeof n);
        };
    };
    // The second look reads the file's halves side by side: a change in either counts.
    const Change changes[] = {
        {"in place, first half", inPlaceAt(512 * 1024)},
        {"in place, where the second half starts", inPlaceAt(1024 * 1024)},
        {"in place, at the end", inPlaceAt(3 * 1024 * 1024 - 4)},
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

namespace {

// A file of n pseudo-random bytes (several of the copy's pieces when n is large).
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

} // namespace

TEST(Files, CopyFileDurablyPutsAWholeCopyInPlaceOrNothing) {
    TempDir dir;
    const std::string src = dir / "2401151430 vorundb.zip";
    fs::create_directory(dir / "second");
    const std::string dst = dir / "second/2401151430 vorundb.zip";
    struct Case {
        const char* label;
        std::size_t size;
        bool existing;  // an older file under the copy's name is replaced
    } const cases[] = {{"empty", 0, false}, {"small", 1000, false}, {"several pieces", (5u << 20) + 17, true}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = randomBytes(c.size, seed++);
        writeFile(src, bytes);
        if (c.existing) writeFile(dst, "older");
        platform::copyFileDurably(src, dst);
        EXPECT_TRUE(readFile(dst) == bytes);
        EXPECT_EQ(testsupport::listDir(dir / "second"), std::vector<std::string>{"2401151430 vorundb.zip"});
        fs::remove(dst);
    }

    // Damaged on its way to the disk: refused, the older file under the name kept, no temporary
    // file left; the hook saw the temporary name beside the copy's.
    writeFile(dst, "older");
    std::string seen;
    platform::detail::setDurableCopyWrittenHook([&](const std::string& temp) {
        seen = temp;
        std::fstream f(temp, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(4096);
        const char byte = static_cast<char>(f.get());
        f.seekp(4096);
        f.put(static_cast<char>(byte ^ 1));
    });
    EXPECT_THROW(platform::copyFileDurably(src, dst), platform::Error);
    platform::detail::setDurableCopyWrittenHook({});
    EXPECT_EQ(fs::path(seen).filename().string().substr(0, 27), "2401151430 vorundb.zip.tmp-");
    EXPECT_EQ(fs::path(seen).filename().string().size(), 33u);
    EXPECT_EQ(readFile(dst), "older");
    EXPECT_EQ(testsupport::listDir(dir / "second"), std::vector<std::string>{"2401151430 vorundb.zip"});

    // A missing source or folder: refused, nothing made.
    EXPECT_THROW(platform::copyFileDurably(dir / "missing.zip", dir / "second/x.zip"), platform::Error);
    EXPECT_THROW(platform::copyFileDurably(src, dir / "nowhere/x.zip"), platform::Error);
    EXPECT_EQ(testsupport::listDir(dir / "second"), std::vector<std::string>{"2401151430 vorundb.zip"});
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// ---------------------------------------------------------------------------------------------
// The size of a file that another process holds open and writes, as the Firebird service writes
// its backup file: what the writer has written, each time it is asked, while the file is open. (On
// Windows the folder's entry, which a stat reads, follows such a writer only now and then; Wine
// keeps it exact, so there this checks the reading itself.)

namespace {

bool waitForFile(const std::string& path) {
    for (int i = 0; i < 1500; ++i) {
        if (testsupport::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

// The writer's side, started by the test below: the file opened once and kept open, 100000 bytes
// written, a word to the test, 50000 more once it says so, a word again, then the file kept open
// until the test is done.
TEST(FileSizeWriterChild, DISABLED_Write) {
    const char* folder = std::getenv("VORUN_SIZE_FOLDER");
    ASSERT_NE(folder, nullptr);
    const std::string dir = folder;
    std::ofstream out(fs::u8path(dir + "/growing.fbk"), std::ios::binary);
    ASSERT_TRUE(out);
    out << std::string(100000, 'a') << std::flush;
    writeFile(dir + "/first-written", "");
    ASSERT_TRUE(waitForFile(dir + "/go-on"));
    out << std::string(50000, 'b') << std::flush;
    writeFile(dir + "/second-written", "");
    ASSERT_TRUE(waitForFile(dir + "/done"));
}

TEST(Files, CurrentFileSizeIsWhatAWriterHasWrittenWhileItHoldsTheFileOpen) {
    TempDir dir;
    const std::string file = dir / "growing.fbk";
    EXPECT_EQ(platform::currentFileSize(file), std::nullopt);  // not there yet
    EXPECT_EQ(platform::currentFileSize(dir.path()), std::nullopt);  // a folder has no size here

    testsupport::TestChild writer("FileSizeWriterChild.DISABLED_Write", {{"VORUN_SIZE_FOLDER", dir.path()}});
    ASSERT_TRUE(waitForFile(dir / "first-written"));
    EXPECT_EQ(platform::currentFileSize(file), 100000u);
    writeFile(dir / "go-on", "");
    ASSERT_TRUE(waitForFile(dir / "second-written"));
    EXPECT_EQ(platform::currentFileSize(file), 150000u);
    writeFile(dir / "done", "");
    EXPECT_EQ(writer.wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(platform::currentFileSize(file), 150000u);
}

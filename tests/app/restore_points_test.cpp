// The restore points: the chosen database's archives in the backup folder and the second
// destination, newest first, with the time of their names, their sizes, where they lie and what
// the day's trial found of each; nothing that is not an archive of ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/installation.h"
#include "restore/restore_points.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

TEST(RestorePoints, OursOfTheDatabaseNewestFirstFromBothFolders) {
    testsupport::DriveRoot drives("cd");
    const std::string backup = "c:\\VORUN_BACKUP\\", second = "d:\\VORUN_BACKUP\\";
    const std::string backupNative = drives.drive('c') + "/VORUN_BACKUP", secondNative = drives.drive('d') + "/VORUN_BACKUP";
    fs::create_directories(backupNative);
    fs::create_directories(secondNative);
    struct Entry {
        std::string folder;  // native
        std::string name;
        std::size_t bytes;
    } const entries[] = {
        {backupNative, "2412171330 vorundb.zip", 2000},
        {backupNative, "2412171300 vorundb.zip", 1500},
        {backupNative, "2412171400 VORUNDB.ZIP", 1200},           // letter case aside, ours
        {backupNative, "2412171430 deliver_center.zip", 900},     // the other database's
        {backupNative, "2412171500 vorundb.zip.tmp-Ab12Cd", 10},  // a writer's temporary file
        {backupNative, "vorundb.zip", 10},                        // no stamp
        {backupNative, "2413401330 vorundb.zip", 10},             // no such date
        {backupNative, "notes.zip", 10},
        {secondNative, "2412171330 vorundb.zip", 2000},           // the copy of the backup folder's
        {secondNative, "2412161200 vorundb.zip", 1800},           // swept from the backup folder already
    };
    for (const Entry& e : entries) testsupport::writeFile(e.folder + "/" + e.name, std::string(e.bytes, 'z'));
    fs::create_directories(backupNative + "/2412171700 vorundb.zip");  // a folder named like one

    health::TrialResult tried;
    tried.time = {2024, 12, 18, 3, 10, 0};
    tried.passed = true;
    tried.archive = backup + "2412171330 vorundb.zip";
    const auto points = restore_points::list(backup, second, names::kStoreBase, tried);

    std::vector<std::string> rows;
    for (const auto& p : points) rows.push_back(p.path + " | " + restore_points::rowText(p));
    const std::vector<std::string> expected = {
        backup + "2412171400 VORUNDB.ZIP | 24-12-17 14:00  1.2 KB  C:",
        backup + "2412171330 vorundb.zip | 24-12-17 13:30  2.0 KB  C:  복원검증 정상 12/18 03:10",
        second + "2412171330 vorundb.zip | 24-12-17 13:30  2.0 KB  D:",
        backup + "2412171300 vorundb.zip | 24-12-17 13:00  1.5 KB  C:",
        second + "2412161200 vorundb.zip | 24-12-16 12:00  1.8 KB  D:",
    };
    EXPECT_EQ(rows, expected);
    ASSERT_EQ(points.size(), expected.size());
    EXPECT_EQ(points[1].size, 2000u);
    EXPECT_FALSE(points[1].inSecondDestination);
    EXPECT_TRUE(points[2].inSecondDestination);

    // The delivery-agency database's alone; a failed trial is shown as failed.
    tried.passed = false;
    tried.archive = backup + "2412171430 deliver_center.zip";
    const auto delivery = restore_points::list(backup, second, names::kDeliveryBase, tried);
    ASSERT_EQ(delivery.size(), 1u);
    EXPECT_EQ(restore_points::rowText(delivery[0]), "24-12-17 14:30  900 B  C:  복원검증 실패 12/18 03:10");
}

// A second destination that is not there (a drive not plugged in, no second destination at all)
// lists the backup folder's alone; a backup folder that is not there lists nothing.
TEST(RestorePoints, AFolderThatIsNotThereListsNothing) {
    testsupport::DriveRoot drives("c");
    const std::string backupNative = drives.drive('c') + "/VORUN_BACKUP";
    fs::create_directories(backupNative);
    testsupport::writeFile(backupNative + "/2412171330 vorundb.zip", "PK");
    for (const std::string second : {"e:\\VORUN_BACKUP\\", ""}) {
        const auto points = restore_points::list("c:\\VORUN_BACKUP\\", second, names::kStoreBase, std::nullopt);
        ASSERT_EQ(points.size(), 1u) << second;
        EXPECT_EQ(restore_points::rowText(points[0]), "24-12-17 13:30  2 B  C:");
    }
    EXPECT_TRUE(restore_points::list("e:\\VORUN_BACKUP\\", "", names::kStoreBase, std::nullopt).empty());
}

} // namespace

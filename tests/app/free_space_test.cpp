// The room a run needs and how its shortage is told, and the system's own count of free space
// (statvfs on Linux, GetDiskFreeSpaceExW under Wine). The refusal of a real run on a small file
// system is in disk_full_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backup/free_space.h"
#include "platform/files.h"
#include "support/support.h"

namespace {

// Pins down the arithmetic and wording of the free-space check with fixed inputs, then tries the
// real query on a temporary folder. The rule tests work on plain byte counts, so their results
// don't depend on the disk; only the archive lookup and the last test touch the file system. An
// absent optional means the size is unknown, which is a different answer from zero.
constexpr std::uintmax_t kMb = 1024 * 1024, kGb = 1024 * kMb;

// One row of the estimate: database plus twice the last archive, so 345 MB and 60 MB give 345 + 2
// * 60 = 465 MB. With no archive known, the database's size is counted a second time instead,
// giving 690 MB.
struct NeedCase {
    const char* label;
    std::optional<std::uintmax_t> database, lastArchive;
    std::uintmax_t needed;
};

TEST(FreeSpaceRule, TheDatabaseAndTwiceTheLastArchiveOrWhatIsKnown) {
    const NeedCase cases[] = {
        {"both known", 345 * kMb, 60 * kMb, 465 * kMb},
        {"first run: the archive as large as the backup file", 345 * kMb, std::nullopt, 690 * kMb},
        {"database not readable: the archive alone", std::nullopt, 60 * kMb, 120 * kMb},
        {"nothing known: nothing to refuse by", std::nullopt, std::nullopt, 0},
        {"an empty database still needs its archive's room", 0, 5, 10},
    };
    for (const NeedCase& c : cases)
        EXPECT_EQ(free_space::neededForRun(c.database, c.lastArchive), c.needed) << c.label;
}

// The flag picks the rounding direction: 1.25 GB reads 1.3 GB up and 1.2 GB down. The unit is
// chosen after rounding, so one byte over 1023 MB, rounded up, becomes 1.0 GB and not 1024 MB.
struct SizeCase {
    std::uintmax_t bytes;
    bool up;
    const char* text;
};

TEST(FreeSpaceRule, SizesInMegabytesAndGigabytes) {
    const SizeCase cases[] = {
        {0, true, "0 MB"},
        {1, true, "1 MB"},
        {1, false, "0 MB"},
        {kMb, true, "1 MB"},
        {kMb + 1, true, "2 MB"},
        {kMb + 1, false, "1 MB"},
        {300 * kMb + kMb / 2, false, "300 MB"},
        {1023 * kMb, true, "1023 MB"},
        {1023 * kMb + 1, true, "1.0 GB"},
        {kGb, false, "1.0 GB"},
        {kGb + kGb / 4, true, "1.3 GB"},
        {kGb + kGb / 4, false, "1.2 GB"},
        {12 * kGb, true, "12.0 GB"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(free_space::sizeText(c.bytes, c.up), c.text) << c.bytes << (c.up ? " up" : " down");
}

TEST(FreeSpaceRule, TheMessageNamesTheDriveOrTheFolder) {
    // The need is rounded up and the remaining space down, so the five extra bytes here still read
    // 300 MB. A drive letter is shown in upper case.
    EXPECT_EQ(free_space::shortageMessage("d:\\VORUN_BACKUP\\", 465 * kMb, 300 * kMb + 5),
              "D: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 465 MB, 남은 공간: 300 MB");
    EXPECT_EQ(free_space::shortageMessage("C:\\VORUN_BACKUP\\", kGb + kGb / 4, 2 * kMb),
              "C: 드라이브의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 1.3 GB, 남은 공간: 2 MB");
    // A path without a drive letter is named whole, as a folder.
    EXPECT_EQ(free_space::shortageMessage("\\\\nas\\shop\\", 2 * kGb, kGb),
              "\\\\nas\\shop\\ 폴더의 여유 공간이 부족하여 백업하지 않았습니다. 필요한 공간: 약 2.0 GB, 남은 공간: 1.0 GB");
    EXPECT_EQ(free_space::shortageMessage("c:\\vorun\\", 409 * kMb, 100 * kMb, free_space::Work::DatabaseCopy),
              "C: 드라이브의 여유 공간이 부족하여 데이터베이스 사본을 만들지 않았습니다. 필요한 공간: 약 409 MB, 남은 공간: 100 MB");
    EXPECT_EQ(free_space::shortageMessage("/tmp/", kGb, 10 * kMb, free_space::Work::TrialRestore),
              "/tmp/ 폴더의 여유 공간이 부족하여 복원 검증을 하지 않았습니다. 필요한 공간: 약 1.0 GB, 남은 공간: 10 MB");
}

// What the store database's copy and the daily trial leave free beyond what they write: a tenth,
// at least 64 MB.
TEST(FreeSpaceRule, TheCopyAndTheTrialLeaveRoomToSpare) {
    // A tenth of 345 MB is only 34.5 MB, so the 64 MB minimum applies; at 2 GB the tenth is larger
    // and wins.
    EXPECT_EQ(free_space::neededForCopy(345 * kMb), 345 * kMb + 64 * kMb);
    EXPECT_EQ(free_space::neededForCopy(2 * kGb), 2 * kGb + 2 * kGb / 10);
    // The trial counts three times its input, 750 MB, and takes the tenth from that product.
    EXPECT_EQ(free_space::neededForTrial(250 * kMb), 750 * kMb + 75 * kMb);
    EXPECT_EQ(free_space::neededForTrial(0), 64 * kMb);
}

// The sizes all differ, so the number returned tells which file was picked. The newest stamp is
// neither the last file written nor the largest; the temporary file and the unstamped name must be
// passed over.
TEST(FreeSpaceRule, LastArchiveIsTheNewestStampOfTheDatabasesName) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(free_space::newestArchiveSize(folder, "vorundb"), std::nullopt);
    testsupport::writeFile(dir / "2401151430 vorundb.zip", std::string(30, 'a'));
    testsupport::writeFile(dir / "2401160900 vorundb.zip", std::string(20, 'b'));  // the newest
    testsupport::writeFile(dir / "2401151200 vorundb.zip", std::string(40, 'c'));
    testsupport::writeFile(dir / "2401170000 deliver_center.zip", std::string(50, 'd'));  // the other database
    testsupport::writeFile(dir / "2501010000 vorundb.zip.tmp-Ab12Cd", std::string(60, 'e'));
    testsupport::writeFile(dir / "backup vorundb.zip", std::string(70, 'f'));
    EXPECT_EQ(free_space::newestArchiveSize(folder, "vorundb"), 20u);
    EXPECT_EQ(free_space::newestArchiveSize(folder, "deliver_center"), 50u);
    EXPECT_EQ(free_space::newestArchiveSize(dir / "missing/", "vorundb"), std::nullopt);
}

TEST(FreeSpaceQuery, TheSystemsCountOfAFolderAndNoneForAMissingOne) {
    testsupport::TempDir dir;
    const auto free = platform::freeSpace(dir.path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    // The same count by another road; others write on this disk meanwhile, so within a margin.
    const std::uintmax_t other = std::filesystem::space(dir.path()).available;
    // The margin is added on either side and never subtracted, because these unsigned values would
    // wrap around on a disk with less than 256 MB free.
    const std::uintmax_t margin = 256 * kMb;
    EXPECT_LT(*free, other + margin);
    EXPECT_GT(*free + margin, other);
    EXPECT_EQ(platform::freeSpace(dir / "missing/deeper"), std::nullopt);
}

} // namespace

// Every archive is read back before it takes its name: a store-profile run against the real
// Firebird whose archive is damaged on disk after writing (the zip writer's seam stands in for the
// disk) fails with the archive box and the reason, keeps its backup file, leaves nothing broken
// under an archive's name, and leaves an earlier archive of the same minute whole.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "zip/messages.h"
#include "zip/zipio.h"

namespace fs = std::filesystem;
using coretest::Harness;
using coretest::restoredData;
namespace msg = zip::messages;

namespace {

using coretest::kStoreIni;

void flipMiddleByte(const std::string& file) {
    std::string bytes = testsupport::readFile(file);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x04);
    testsupport::writeFile(file, bytes);
}
void cutToTwoThirds(const std::string& file) { fs::resize_file(file, fs::file_size(file) * 2 / 3); }

// Damages the archive's temporary file once it is written, while the object lives.
class DiskDamage {
public:
    explicit DiskDamage(std::function<void(const std::string&)> damage) {
        zip::detail::setAfterWriteHook([this, damage](const std::string& temp) {
            damaged.push_back(fs::path(temp).filename().string());
            damage(temp);
        });
    }
    ~DiskDamage() { zip::detail::setAfterWriteHook({}); }
    DiskDamage(const DiskDamage&) = delete;
    DiskDamage& operator=(const DiskDamage&) = delete;
    std::vector<std::string> damaged;  // the names of the files damaged
};

struct DamageCase {
    const char* label;
    void (*damage)(const std::string&);
    std::vector<const std::string*> reasons;  // any of these
    bool earlierArchive;                      // a good run in the same minute before
};

std::ostream& operator<<(std::ostream& os, const DamageCase& c) { return os << c.label; }

// A started store installation of 25 orders.
template <class Base>
class StoreInstallation : public Base {
protected:
    void SetUp() override {
        coretest::makeStoreInstallation(app, 25);
        app.writeIni(kStoreIni);
        app.start();
    }
    App& w() { return *app.w; }

    Harness app;
};

class ReadBackRun : public StoreInstallation<testing::TestWithParam<DamageCase>> {};

class LeftoverBackupFile : public StoreInstallation<testing::Test> {};

TEST_P(ReadBackRun, DamagedArchiveFailsTheRunAndKeepsTheBackupFile) {
    const DamageCase& c = GetParam();
    const std::string archive = app.backupFolder() + "/2401151430 vorundb.zip";
    const std::string backupFile = app.backupFolder() + "/2401151430 vorundb.fbk";
    std::string earlier;
    if (c.earlierArchive) {
        w().onBackupNowClicked();
        ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
        earlier = testsupport::readFile(archive);
    }

    {
        const DiskDamage disk(c.damage);
        w().onBackupNowClicked();
        ASSERT_EQ(disk.damaged.size(), 1u);
        EXPECT_EQ(disk.damaged[0].rfind("2401151430 vorundb.zip.tmp-", 0), 0u) << disk.damaged[0];
    }

    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "압축실패");
    const std::string& text = app.shell.boxes[0].text;
    EXPECT_EQ(text.rfind(msg::kCheckFailed + "\"", 0), 0u) << text;
    const std::string named = "2401151430 vorundb.zip\": ";
    const std::size_t reasonAt = text.find(named);
    ASSERT_NE(reasonAt, std::string::npos) << text;
    bool known = false;
    for (const std::string* r : c.reasons) known = known || text.compare(reasonAt + named.size(), r->size(), *r) == 0;
    EXPECT_TRUE(known) << text;
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_FALSE(w().controls.busyRing.visible());

    // The backup file stays, whole and recorded so; no temporary file; the earlier archive is as
    // it was.
    if (c.earlierArchive) {
        EXPECT_EQ(app.backups(), (std::vector<std::string>{"2401151430 vorundb.fbk", "2401151430 vorundb.fbk.complete",
                                                           "2401151430 vorundb.zip"}));
        EXPECT_TRUE(testsupport::readFile(archive) == earlier) << "the earlier archive changed";
        EXPECT_EQ(testsupport::zipEntries(archive), std::vector<std::string>{"2401151430 vorundb.fbk"});
    } else {
        EXPECT_EQ(app.backups(), (std::vector<std::string>{"2401151430 vorundb.fbk", "2401151430 vorundb.fbk.complete"}));
    }
    testsupport::TempDir scratch;
    EXPECT_EQ(restoredData(backupFile, scratch.path()), "25|487.50");

    // The disk mended, the next minute's run makes its archive.
    app.clock.time.minute = 31;
    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u) << app.shell.boxes.back().text;
    EXPECT_EQ(testsupport::zipEntries(app.backupFolder() + "/2401151431 vorundb.zip"),
              std::vector<std::string>{"2401151431 vorundb.fbk"});
}

// The backup file of a run whose archive failed is whole, and says so: the next start makes it the
// archive of its own stamp (the entry's, not the failed archive's), read back like any archive,
// and removes the file and its record. The run of that start then goes ahead in the same minute.
TEST_F(LeftoverBackupFile, CompleteBackupFileOfAFailedArchiveIsArchivedUnderItsOwnStampAtTheNextStart) {
    app.clock.script = {{2024, 1, 15, 23, 59, 58}, {2024, 1, 16, 0, 0, 1}};
    app.clock.time = {2024, 1, 16, 0, 0, 1};
    {
        const DiskDamage disk(flipMiddleByte);
        w().onBackupNowClicked();
        ASSERT_EQ(disk.damaged.size(), 1u);
    }
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    const std::string backupFile = app.backupFolder() + "/2401152359 vorundb.fbk";
    ASSERT_EQ(app.backups(), (std::vector<std::string>{"2401152359 vorundb.fbk", "2401152359 vorundb.fbk.complete"}));
    const std::string finished = testsupport::readFile(backupFile);

    app.start();
    EXPECT_EQ(app.shell.boxes.size(), 1u);  // the start says nothing
    EXPECT_FALSE(w().state().backupRunning);
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401152359 vorundb.zip"});
    const std::string archive = app.backupFolder() + "/2401152359 vorundb.zip";
    const auto check = testsupport::checkZip(archive);
    EXPECT_TRUE(check.failures.empty()) << check.failures;
    testsupport::TempDir scratch;
    const std::string entry = testsupport::unzipEntry(archive, "2401152359 vorundb.fbk", scratch.path());
    EXPECT_TRUE(testsupport::readFile(entry) == finished) << "the entry is not the backup file as the service finished it";
    EXPECT_EQ(restoredData(entry, scratch.path()), "25|487.50");
    EXPECT_EQ(w().health().lastGood()->path, "c:\\VORUN_BACKUP\\2401152359 vorundb.zip");

    w().onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u) << app.shell.boxes.back().text;
    EXPECT_EQ(app.backups(), (std::vector<std::string>{"2401152359 vorundb.zip", "2401160000 vorundb.zip"}));
}

const std::vector<const std::string*> kDataReasons{&msg::kCheckBadData, &msg::kCheckCrc, &msg::kCheckSize,
                                                   &msg::kCheckDataLength};

INSTANTIATE_TEST_SUITE_P(
    Damage, ReadBackRun,
    testing::Values(DamageCase{"flipped_byte_after_an_earlier_archive", flipMiddleByte, kDataReasons, true},
                    DamageCase{"cut_after_an_earlier_archive", cutToTwoThirds, {&msg::kCheckCut, &msg::kCheckNoEnd}, true},
                    DamageCase{"flipped_byte_first_of_the_minute", flipMiddleByte, kDataReasons, false}),
    [](const auto& test) { return std::string(test.param.label); });

} // namespace

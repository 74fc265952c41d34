// The extraction of an archive's one entry: a whole archive gives back the file's own bytes, in a
// file its owner's alone; a damaged one fails with a reason naming it and leaves no file; a target
// that is there already is never used or changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "zip/extract.h"
#include "zip/messages.h"
#include "zip/zipwriter.h"
#include "ziptest.h"

namespace {

using testsupport::TempDir;
using namespace ziptest;
namespace msg = zip::messages;

// The message's beginning, with the archive's name, and the reason after it; "" when none.
std::string failureOf(const std::string& archive, const std::string& target) {
    try {
        zip::extractSingleEntry(archive, target);
    } catch (const zip::Error& e) {
        const std::string what = e.what();
        const std::string lead = msg::kExtractFailed + "\"" + archive + "\": ";
        EXPECT_EQ(what.rfind(lead, 0), 0u) << what;
        return what.substr(std::min(lead.size(), what.size()));
    }
    return "";
}

TEST(ExtractSingleEntry, GivesBackTheFilesBytesInAFileOfItsOwnersAlone) {
    TempDir dir;
    const std::string bytes = compressibleBytes(5 * kChunk + 321);
    testsupport::writeFile(dir / "in.fbk", bytes);
    // Ours in both layouts (in several deflated chunks; the ZIP64 one a large size hint settles up
    // front), and another writer's stored entry.
    zip::writeSingleEntry(dir / "ours.zip", dir / "in.fbk", "2401151430 vorundb.fbk", kOptions);
    {
        zip::FollowingWriter writer(dir / "zip64.zip", dir / "in.fbk", "2401151430 vorundb.fbk", 5ull << 30, kOptions);
        ASSERT_FALSE(writer.finish().recompressed);
    }
    ASSERT_TRUE(parse(testsupport::readFile(dir / "zip64.zip")).zip64End);
    std::string out;
    ASSERT_EQ(testsupport::run("python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], \"w\").write(sys.argv[2], "
                               "\"2401151430 vorundb.fbk\")' " +
                                   testsupport::shellQuote(dir / "stored.zip") + " " + testsupport::shellQuote(dir / "in.fbk"),
                               &out),
              0)
        << out;

    for (const char* name : {"ours.zip", "zip64.zip", "stored.zip"}) {
        SCOPED_TRACE(name);
        const std::string target = dir / (std::string(name) + ".fbk");
        const zip::VerifiedEntry e = zip::extractSingleEntry(dir / name, target);
        EXPECT_EQ(e.name, "2401151430 vorundb.fbk");
        EXPECT_EQ(e.size, bytes.size());
        EXPECT_TRUE(testsupport::readFile(target) == bytes) << "the bytes differ";
        EXPECT_TRUE(testsupport::ownerOnly(target));
    }
}

TEST(ExtractSingleEntry, DamageFailsWithTheArchivesNameAndLeavesNoFile) {
    TempDir dir;
    testsupport::writeFile(dir / "in.fbk", compressibleBytes(4 * kChunk + 17));
    zip::writeSingleEntry(dir / "good.zip", dir / "in.fbk", "in.fbk", kOptions);
    const std::string good = testsupport::readFile(dir / "good.zip");
    const RawEntry r = parse(good);
    const std::size_t data = 30 + r.localName.size() + r.localExtra.size();
    std::string crc = good, flipped = good;
    crc[14] = static_cast<char>(crc[14] ^ 1);
    flipped[data + r.localCompressed / 2] = static_cast<char>(flipped[data + r.localCompressed / 2] ^ 0x10);
    struct Damage {
        const char* label;
        std::string bytes;
        std::vector<std::string> reasons;  // any of these
    };
    // Each found only once the data has been written out.
    const Damage damages[] = {
        {"a CRC-32 its data does not have", crc, {msg::kCheckCrc}},
        {"a flipped byte in the data", flipped, {msg::kCheckBadData, msg::kCheckCrc, msg::kCheckSize, msg::kCheckDataLength}},
        {"the end cut", good.substr(0, good.size() - 1), {msg::kCheckNoEnd}},
    };
    const std::string archive = dir / "2401151430 vorundb.zip";
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        testsupport::writeFile(archive, d.bytes);
        const std::string reason = failureOf(archive, dir / "out.fbk");
        bool known = false;
        for (const std::string& why : d.reasons) known = known || reason.rfind(why, 0) == 0;
        EXPECT_TRUE(known) << reason;
        EXPECT_FALSE(testsupport::exists(dir / "out.fbk"));
    }
}

// What stands under the target's name stays as it was; a target that cannot be made is named.
TEST(ExtractSingleEntry, ATargetThatCannotBeMadeIsNamedAndWhatStandsThereStays) {
    TempDir dir;
    testsupport::writeFile(dir / "in.fbk", compressibleBytes(kChunk));
    zip::writeSingleEntry(dir / "a.zip", dir / "in.fbk", "in.fbk", kOptions);
    testsupport::writeFile(dir / "there.fbk", "kept");
    for (const std::string& target : {dir / "there.fbk", dir / "missing/out.fbk"}) {
        SCOPED_TRACE(target);
        const std::string reason = failureOf(dir / "a.zip", target);
        EXPECT_NE(reason.find(target), std::string::npos) << reason;
    }
    EXPECT_EQ(testsupport::readFile(dir / "there.fbk"), "kept");
}

} // namespace

// The shared archive check rejects what it is there to catch: a stored CRC that the data does not
// have, and damaged data, by both readers.
#include <gtest/gtest.h>

#include <string>

#include "support/archive.h"
#include "support/support.h"
#include "zip/zipwriter.h"
#include "ziptest.h"

namespace {

using testsupport::TempDir;
using namespace ziptest;

TEST(ArchiveCheck, BothReadersRejectAWrongCrcAndDamagedData) {
    TempDir dir;
    const std::string input = dir / "a.fbk";
    testsupport::writeFile(input, compressibleBytes(3 * kChunk));
    zip::writeSingleEntry(dir / "a.zip", input, "a.fbk", {2, kChunk});
    const std::string whole = testsupport::readFile(dir / "a.zip");
    // The undamaged archive must pass first, so that later failures can only come from the damage.
    ASSERT_EQ(testsupport::checkZip(dir / "a.zip").failures, "");

    const RawEntry r = parse(whole);
    // Counts back from the end: 22 bytes of end record, then the central header of 46 bytes plus
    // name, with the CRC at its offset 16. For "a.fbk" that is size - 57. The assertion below
    // catches a layout with further fields.
    const std::size_t centralCrc = whole.size() - 22 - (46 + r.centralName.size()) + 16;
    ASSERT_EQ(u32(whole, centralCrc), r.centralCrc);
    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string wrongCrc = whole;
    // Both stored copies, local (offset 14) and central, get the same flipped bit, so they still
    // agree with each other and only the data contradicts them.
    for (std::size_t at : {std::size_t{14}, centralCrc}) wrongCrc[at] = static_cast<char>(wrongCrc[at] ^ 0x01);
    std::string damagedData = whole;
    // The compressed data follows the 30-byte local header, its name and its extra field. One bit
    // is flipped halfway in, leaving the headers intact.
    const std::size_t data = 30 + r.localName.size() + r.localExtra.size();
    damagedData[data + r.localCompressed / 2] = static_cast<char>(damagedData[data + r.localCompressed / 2] ^ 0x40);

    for (const Damage& d : {Damage{"wrong CRC", wrongCrc}, Damage{"damaged data", damagedData}}) {
        SCOPED_TRACE(d.name);
        testsupport::writeFile(dir / "damaged.zip", d.bytes);
        const std::string failures = testsupport::checkZip(dir / "damaged.zip").failures;
        EXPECT_NE(failures.find("unzip -t:"), std::string::npos) << failures;
        EXPECT_NE(failures.find("zipfile:"), std::string::npos) << failures;
        EXPECT_THROW(testsupport::zipEntries(dir / "damaged.zip"), std::runtime_error);
    }
}

} // namespace

// The read-back check of an archive: whole archives pass (ours, in both layouts, and Python's
// zipfile's), and each kind of damage is caught with its own reason; the writers run it on the
// temporary file, so a file damaged after writing never takes the archive's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/archive.h"
#include "support/support.h"
#include "zip/deflate.h"
#include "zip/messages.h"
#include "zip/verify.h"
#include "zip/zipio.h"
#include "zip/zipwriter.h"
#include "ziptest.h"

namespace {

using testsupport::TempDir;
using namespace ziptest;
namespace msg = zip::messages;

std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string withU32(std::string b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return b;
}
std::string flipped(std::string b, std::size_t at) {
    b[at] = static_cast<char>(b[at] ^ 0x10);
    return b;
}

// Where the fields of an archive of ours (one entry, no comment, no ZIP64) are.
struct Layout {
    std::size_t data = 0, compressed = 0, central = 0;
    explicit Layout(const std::string& b) {
        const RawEntry r = parse(b);
        data = 30 + r.localName.size() + r.localExtra.size();
        compressed = r.localCompressed;
        central = u32(b, b.size() - 22 + 16);
    }
};

// The message a failed check gives: the text that leads, the archive's name, then the reason.
void expectFailure(const std::string& archive, const std::string& entry, const std::vector<const std::string*>& reasons) {
    try {
        zip::verifyArchive(archive, entry);
        ADD_FAILURE() << "the damage was not found";
    } catch (const zip::Error& e) {
        const std::string what = e.what();
        const std::string lead = msg::kCheckFailed + "\"" + archive + "\": ";
        ASSERT_EQ(what.rfind(lead, 0), 0u) << what;
        bool known = false;
        for (const std::string* r : reasons) known = known || what.compare(lead.size(), r->size(), *r) == 0;
        EXPECT_TRUE(known) << what;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole archives pass and are described as their headers say.

TEST(VerifyArchive, ArchivesOfOursPassInBothLayouts) {
    TempDir dir;
    const std::string input = dir / "a.fbk";
    const std::string bytes = compressibleBytes(5 * kChunk + 321);
    testsupport::writeFile(input, bytes);

    // The ordinary layout, in several deflated chunks.
    zip::writeSingleEntry(dir / "a.zip", input, "2401151430 vorundb.fbk", kOptions);
    const zip::VerifiedEntry v = zip::verifyArchive(dir / "a.zip", "2401151430 vorundb.fbk");
    EXPECT_EQ(v.name, "2401151430 vorundb.fbk");
    EXPECT_EQ(v.size, bytes.size());
    EXPECT_EQ(v.crc, crcOf(bytes));
    EXPECT_EQ(v.compressed, parse(testsupport::readFile(dir / "a.zip")).localCompressed);

    // The ZIP64 layout that a large size hint settles up front: the sizes in the local header's
    // ZIP64 field, the ZIP64 end records.
    {
        zip::FollowingWriter writer(dir / "b.zip", input, "b.fbk", 5ull << 30, kOptions);
        EXPECT_FALSE(writer.finish().recompressed);
    }
    ASSERT_TRUE(parse(testsupport::readFile(dir / "b.zip")).zip64End);
    const zip::VerifiedEntry z = zip::verifyArchive(dir / "b.zip", "b.fbk");
    EXPECT_EQ(z.size, bytes.size());
    EXPECT_EQ(z.crc, crcOf(bytes));

    // An empty entry.
    testsupport::writeFile(dir / "empty.fbk", "");
    zip::writeSingleEntry(dir / "c.zip", dir / "empty.fbk", "c.fbk", kOptions);
    EXPECT_EQ(zip::verifyArchive(dir / "c.zip", "c.fbk").size, 0u);
}

// Another writer's archives: Python's zipfile, deflated and stored. Two entries are not what a
// backup's archive holds.
TEST(VerifyArchive, ZipfilesArchivesPassAndTwoEntriesDoNot) {
    TempDir dir;
    const std::string bytes = compressibleBytes(3 * kChunk);
    testsupport::writeFile(dir / "in.fbk", bytes);
    const char* const script =
        "import sys, zipfile\n"
        "for name, method in (('deflated.zip', zipfile.ZIP_DEFLATED), ('stored.zip', zipfile.ZIP_STORED)):\n"
        "    with zipfile.ZipFile(sys.argv[1] + '/' + name, 'w', method) as z: z.write(sys.argv[2], 'in.fbk')\n"
        "with zipfile.ZipFile(sys.argv[1] + '/two.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.write(sys.argv[2], 'in.fbk'); z.writestr('other.txt', 'x')\n";
    std::string out;
    ASSERT_EQ(testsupport::run("python3 -c " + testsupport::shellQuote(script) + " " + testsupport::shellQuote(dir.path()) +
                                   " " + testsupport::shellQuote(dir / "in.fbk"),
                               &out),
              0)
        << out;
    for (const char* name : {"deflated.zip", "stored.zip"}) {
        SCOPED_TRACE(name);
        const zip::VerifiedEntry v = zip::verifyArchive(dir / name, "in.fbk");
        EXPECT_EQ(v.size, bytes.size());
        EXPECT_EQ(v.crc, crcOf(bytes));
    }
    EXPECT_LT(zip::verifyArchive(dir / "deflated.zip", "in.fbk").compressed, bytes.size() / 2);
    expectFailure(dir / "two.zip", "in.fbk", {&msg::kCheckEntryCount});
}

// ---------------------------------------------------------------------------------------------
// Damage: each kind caught, with its reason.

struct Damage {
    const char* label;
    bool random;  // damage an archive of random bytes (stored deflate blocks) instead of text
    std::function<std::string(const std::string& good, const Layout& at)> make;
    std::vector<const std::string*> reasons;  // any of these
    std::string entry = "d.fbk";              // the name asked for
};

std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.label; }

class VerifyDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(VerifyDamage, IsCaughtWithItsReason) {
    const Damage& d = GetParam();
    TempDir dir;
    const std::string input = dir / "d.fbk";
    testsupport::writeFile(input, d.random ? randomBytes(4 * kChunk, 9) : compressibleBytes(4 * kChunk + 17));
    zip::writeSingleEntry(dir / "good.zip", input, "d.fbk", kOptions);
    const std::string good = testsupport::readFile(dir / "good.zip");
    ASSERT_NO_THROW(zip::verifyArchive(dir / "good.zip", "d.fbk"));

    const std::string archive = dir / "2401151430 vorundb.zip";
    testsupport::writeFile(archive, d.make(good, Layout(good)));
    expectFailure(archive, d.entry, d.reasons);
}

// Any of the reasons a damaged deflate stream can give, depending on where the bit lands.
const std::vector<const std::string*> kDataReasons{&msg::kCheckBadData, &msg::kCheckCrc, &msg::kCheckSize,
                                                   &msg::kCheckDataLength};

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyDamage,
    ::testing::Values(
        Damage{"flipped_byte_in_the_deflated_data", false,
               [](const std::string& g, const Layout& at) { return flipped(g, at.data + at.compressed / 2); }, kDataReasons},
        // Random bytes deflate to stored blocks (of some 16 KiB each, behind a 5-byte header): a byte
        // flipped inside one inflates as it is, only the CRC tells.
        Damage{"flipped_byte_in_a_stored_block", true,
               [](const std::string& g, const Layout& at) { return flipped(g, at.data + 1000); }, {&msg::kCheckCrc}},
        Damage{"flipped_byte_near_the_end_of_the_data", false,
               [](const std::string& g, const Layout& at) { return flipped(g, at.data + at.compressed - 100); }, kDataReasons},
        Damage{"cut_in_the_data", false, [](const std::string& g, const Layout& at) { return g.substr(0, at.data + at.compressed / 2); },
               {&msg::kCheckCut}},
        Damage{"cut_in_the_local_header", false, [](const std::string& g, const Layout&) { return g.substr(0, 20); },
               {&msg::kCheckCut}},
        Damage{"cut_before_the_central_directory", false,
               [](const std::string& g, const Layout& at) { return g.substr(0, at.central); }, {&msg::kCheckCut}},
        Damage{"last_byte_cut", false, [](const std::string& g, const Layout&) { return g.substr(0, g.size() - 1); },
               {&msg::kCheckNoEnd}},
        Damage{"bytes_appended", false, [](const std::string& g, const Layout&) { return g + "appended"; },
               {&msg::kCheckNoEnd}},
        Damage{"wrong_crc_in_the_local_header", false,
               [](const std::string& g, const Layout&) { return withU32(g, 14, u32(g, 14) ^ 1); }, {&msg::kCheckCrc}},
        Damage{"wrong_crc_in_both_headers", false,
               [](const std::string& g, const Layout& at) {
                   return withU32(withU32(g, 14, u32(g, 14) + 1), at.central + 16, u32(g, 14) + 1);
               },
               {&msg::kCheckCrc}},
        Damage{"wrong_crc_in_the_central_directory", false,
               [](const std::string& g, const Layout& at) { return withU32(g, at.central + 16, u32(g, 14) ^ 1); },
               {&msg::kCheckHeadersDisagree}},
        Damage{"size_in_the_local_header_too_large", false,
               [](const std::string& g, const Layout&) { return withU32(g, 22, u32(g, 22) + 1); }, {&msg::kCheckSize}},
        Damage{"size_in_the_local_header_too_small", false,
               [](const std::string& g, const Layout&) { return withU32(g, 22, u32(g, 22) - 1); }, {&msg::kCheckSize}},
        Damage{"size_in_the_central_directory_wrong", false,
               [](const std::string& g, const Layout& at) { return withU32(g, at.central + 24, u32(g, 22) + 1); },
               {&msg::kCheckHeadersDisagree}},
        Damage{"compressed_size_too_small", false,
               [](const std::string& g, const Layout&) { return withU32(g, 18, u32(g, 18) - 1); }, {&msg::kCheckDataLength}},
        Damage{"compressed_size_too_large", false,
               [](const std::string& g, const Layout&) { return withU32(g, 18, u32(g, 18) + 1); }, {&msg::kCheckDataLength}},
        Damage{"compressed_size_past_the_end", false,
               [](const std::string& g, const Layout&) { return withU32(g, 18, static_cast<std::uint32_t>(g.size())); },
               {&msg::kCheckCut}},
        Damage{"central_directory_moved", false,
               [](const std::string& g, const Layout& at) { return withU32(g, g.size() - 22 + 16, static_cast<std::uint32_t>(at.central - 1)); },
               {&msg::kCheckDirectory}},
        Damage{"another_entry_name", false, [](const std::string& g, const Layout&) { return g; }, {&msg::kCheckEntryName},
               "other.fbk"},
        Damage{"not_a_zip", false, [](const std::string&, const Layout&) { return std::string("not an archive at all\n"); },
               {&msg::kCheckNotZip}},
        Damage{"empty", false, [](const std::string&, const Layout&) { return std::string(); }, {&msg::kCheckEmpty}}),
    [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------------------------
// In parts side by side: the same result, or the plain way when the hints do not prove out.

// The places where the writer flushed, found in the archive: every chunk but the last ends with an
// empty stored block, 00 00 FF FF, and holds kChunk bytes of input.
std::vector<zip::detail::StreamPoint> flushPoints(const std::string& archive) {
    const Layout at(archive);
    const std::string marker("\x00\x00\xff\xff", 4);
    std::vector<zip::detail::StreamPoint> points;
    for (std::size_t i = archive.find(marker, at.data); i != std::string::npos && i < at.data + at.compressed;
         i = archive.find(marker, i + 1))
        points.push_back({i + 4 - at.data, (points.size() + 1) * kChunk});
    return points;
}

class VerifyInParts : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = compressibleBytes(80 * kChunk + 999);  // 10 MiB: two parts of at least 4 MiB
        testsupport::writeFile(input, bytes);
        zip::writeSingleEntry(archive, input, "p.fbk", kOptions);
        hints.points = flushPoints(testsupport::readFile(archive));
        hints.source = input;
        hints.parts = 2;
        ASSERT_EQ(hints.points.size(), 80u);  // each chunk's flush, and no look-alike
    }
    zip::VerifiedEntry verify(const zip::detail::PartHints& h) { return zip::detail::verifyFile(archive, archive, "p.fbk", h); }

    TempDir dir;
    const std::string input = dir / "p.fbk";
    const std::string archive = dir / "p.zip";
    std::string bytes;
    zip::detail::PartHints hints;
};

TEST_F(VerifyInParts, TwoPartsGiveTheWholeEntrysCrcAndSize) {
    const zip::VerifiedEntry v = verify(hints);
    EXPECT_EQ(v.parts, 2u);
    EXPECT_EQ(v.size, bytes.size());
    EXPECT_EQ(v.crc, crcOf(bytes));
    EXPECT_EQ(zip::verifyArchive(archive, "p.fbk").parts, 1u);  // no hints: from the front
}

// The places the writer's pipeline reports are where it flushed: with them the check goes in parts.
TEST_F(VerifyInParts, ThePipelinesPointsAreItsFlushes) {
    const std::string made = dir / "q.zip";
    std::vector<zip::detail::StreamPoint> points;
    {
        zip::detail::OutputFile out(made, made);
        const zip::detail::LocalHeader header = zip::detail::writeLocalHeader(out, "p.fbk", false);
        zip::detail::ChunkPipeline pipe(out, input, 2, 4, kChunk);
        for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
            const std::size_t n = std::min(kChunk, bytes.size() - at);
            std::memcpy(pipe.next(), bytes.data() + at, n);
            pipe.submit(n, at + n == bytes.size());
        }
        pipe.finish();
        zip::detail::writeTrailer(out, header, pipe.data(), {}, made);
        out.commit();
        points = pipe.points();
    }
    ASSERT_EQ(points.size(), 81u);  // after each chunk, the last one the stream's end
    points.pop_back();
    const std::vector<zip::detail::StreamPoint> found = flushPoints(testsupport::readFile(made));
    ASSERT_EQ(points.size(), found.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].compressed, found[i].compressed) << i;
        EXPECT_EQ(points[i].size, found[i].size) << i;
    }
    hints.points = points;
    EXPECT_EQ(zip::detail::verifyFile(made, made, "p.fbk", hints).parts, 2u);
}

// Hints that do not hold make no difference to the result, only to the way.
TEST_F(VerifyInParts, HintsThatDoNotHoldFallBackToOneInflate) {
    struct Wrong {
        const char* label;
        std::function<void(zip::detail::PartHints&)> make;
    };
    const std::vector<Wrong> wrongs{
        {"a place a byte off", [](auto& h) { for (auto& p : h.points) p.compressed += 1; }},
        {"a place's size off", [](auto& h) { for (auto& p : h.points) p.size += 1; }},
        {"another source", [&](auto& h) {
             std::string other = bytes;
             for (std::size_t i = 0; i < other.size(); i += 4096) other[i] = '#';
             testsupport::writeFile(dir / "other.fbk", other);
             h.source = dir / "other.fbk";
         }},
        {"no source", [&](auto& h) { h.source = dir / "missing.fbk"; }},
    };
    for (const Wrong& w : wrongs) {
        SCOPED_TRACE(w.label);
        zip::detail::PartHints h = hints;
        w.make(h);
        const zip::VerifiedEntry v = verify(h);
        EXPECT_EQ(v.parts, 1u);
        EXPECT_EQ(v.size, bytes.size());
        EXPECT_EQ(v.crc, crcOf(bytes));
    }
}

// Damage in either part is found, with the reason the plain way gives.
TEST_F(VerifyInParts, DamageInEitherPartIsFound) {
    const std::string good = testsupport::readFile(archive);
    const Layout at(good);
    for (const double where : {0.25, 0.75}) {
        SCOPED_TRACE(where);
        testsupport::writeFile(archive, flipped(good, at.data + static_cast<std::size_t>(static_cast<double>(at.compressed) * where)));
        std::string inParts, plain;
        try {
            verify(hints);
        } catch (const zip::Error& e) {
            inParts = e.what();
        }
        try {
            zip::verifyArchive(archive, "p.fbk");
        } catch (const zip::Error& e) {
            plain = e.what();
        }
        EXPECT_EQ(plain.rfind(msg::kCheckFailed, 0), 0u) << plain;
        EXPECT_EQ(inParts, plain);
    }
}

TEST(VerifyArchive, MissingArchiveNamesTheFile) {
    TempDir dir;
    const std::string archive = dir / "missing.zip";
    try {
        zip::verifyArchive(archive, "a.fbk");
        FAIL() << "no error";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(msg::kCheckFailed + msg::kCannotOpen + "\"" + archive + "\"", 0), 0u) << e.what();
    }
}

// ---------------------------------------------------------------------------------------------
// The writers read back what they wrote: a file damaged on disk after writing (the seam stands in
// for the disk) is caught under its temporary name and never takes the archive's name; an older
// archive of that name stays whole.

class AfterWriteDamage {
public:
    explicit AfterWriteDamage(std::function<void(const std::string&)> damage) {
        zip::detail::setAfterWriteHook([this, damage](const std::string& temp) {
            seen.push_back(std::filesystem::path(temp).filename().string());
            damage(temp);
        });
    }
    ~AfterWriteDamage() { zip::detail::setAfterWriteHook({}); }
    AfterWriteDamage(const AfterWriteDamage&) = delete;
    AfterWriteDamage& operator=(const AfterWriteDamage&) = delete;
    std::vector<std::string> seen;  // the names of the files it damaged
};

struct WriterCase {
    const char* label;
    bool following;
    bool cut;  // else a flipped byte
};

std::ostream& operator<<(std::ostream& os, const WriterCase& c) { return os << c.label; }

class ReadBackInWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ReadBackInWriter, DamageOnDiskFailsTheWriteAndKeepsTheOlderArchive) {
    const WriterCase& c = GetParam();
    TempDir dir;
    const std::string input = dir / "e.fbk";
    testsupport::writeFile(input, compressibleBytes(6 * kChunk));
    const std::string archive = dir / "e.zip";
    zip::Options options = kOptions;
    options.readBack = true;
    zip::writeSingleEntry(archive, input, "e.fbk", options);  // the older archive, whole
    const std::string older = testsupport::readFile(archive);

    testsupport::writeFile(input, compressibleBytes(7 * kChunk));
    AfterWriteDamage damage([&](const std::string& temp) {
        if (c.cut) {
            std::filesystem::resize_file(temp, std::filesystem::file_size(temp) * 2 / 3);
        } else {
            std::string bytes = testsupport::readFile(temp);
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
            testsupport::writeFile(temp, bytes);
        }
    });
    try {
        if (c.following) {
            zip::FollowingWriter writer(archive, input, "e.fbk", 7 * kChunk, options);
            writer.finish();
        } else {
            zip::writeSingleEntry(archive, input, "e.fbk", options);
        }
        ADD_FAILURE() << "the damage was not found";
    } catch (const zip::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(msg::kCheckFailed + "\"" + archive + "\": ", 0), 0u) << e.what();
    }
    ASSERT_EQ(damage.seen.size(), 1u);
    EXPECT_EQ(damage.seen[0].rfind("e.zip.tmp-", 0), 0u) << damage.seen[0];
    EXPECT_EQ(testsupport::listDir(dir.path()), (std::vector<std::string>{"e.fbk", "e.zip"}));
    EXPECT_TRUE(testsupport::readFile(archive) == older) << "the older archive changed";
}

INSTANTIATE_TEST_SUITE_P(Writers, ReadBackInWriter,
                         ::testing::Values(WriterCase{"single_entry_flipped_byte", false, false},
                                           WriterCase{"single_entry_cut", false, true},
                                           WriterCase{"following_flipped_byte", true, false},
                                           WriterCase{"following_cut", true, true}),
                         [](const auto& test) { return std::string(test.param.label); });

// Without the option the writer does not read back, so the same damage goes unnoticed by it (and
// the check above is the option's doing); the reader of the archive finds it.
TEST(ReadBackInWriter, OnlyWhenAsked) {
    TempDir dir;
    const std::string input = dir / "f.fbk";
    testsupport::writeFile(input, compressibleBytes(3 * kChunk));
    AfterWriteDamage damage([](const std::string& temp) {
        std::filesystem::resize_file(temp, std::filesystem::file_size(temp) - 1);
    });
    EXPECT_NO_THROW(zip::writeSingleEntry(dir / "f.zip", input, "f.fbk", kOptions));
    EXPECT_EQ(damage.seen.size(), 1u);
    expectFailure(dir / "f.zip", "f.fbk", {&msg::kCheckNoEnd});
}

} // namespace

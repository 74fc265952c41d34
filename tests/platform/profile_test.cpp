// The profile (INI) file: reads, writes, encodings, damaged input and failed writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/profile.h"
#include "support/support.h"

namespace fs = std::filesystem;
using platform::ProfileFile;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// UTF-16LE bytes of an ASCII/Korean UTF-8 text, with the byte-order mark.
std::string utf16le(const std::u16string& s) {
    // U+FEFF with its low byte first. Neither byte is NUL, so the plain string literal is taken
    // whole.
    std::string out = "\xFF\xFE";
    // Splits each UTF-16 unit on its own, low byte first: '[' becomes 5B 00 and U+C11C becomes 1C
    // C1. A character beyond U+FFFF is already two units here, so U+1F600 (D83D DE00) comes out as
    // 3D D8 00 DE.
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// One call of write(). A case's writes run in the order listed, all on the same ProfileFile.
struct Write {
    const char* section;
    const char* key;
    std::string value;
};

// One call of read(), made after all of the case's writes, so it sees the file as they left it.
struct Read {
    const char* section;
    const char* key;
    std::string expected;  // "DEF" is the default passed
};

struct Case {
    const char* name;
    // An empty string would still create a file, of no bytes; only nullopt leaves the path free.
    std::optional<std::string> initial;  // none: no file
    std::vector<Write> writes;
    std::vector<Read> reads;
    // Set for the cases that write. The pure reading cases leave it at nullopt, and then only the
    // values are compared.
    std::optional<std::string> bytes_after;  // exact file after the writes
};

} // namespace

TEST(Profile, Semantics) {
    const std::string kServer = "\xEC\x84\x9C\xEB\xB2\x84";  // "서버" in UTF-8
    // The expected bytes pin down how a write treats the rest of the file. Every line end comes
    // out as CRLF, also on lines the write did not touch, and a replaced line takes the caller's
    // spelling of the key: writing "fd" over "FD=1" gives "fd=2". Lines that are not replaced keep
    // their inner blanks, as "  FD = 1 " does. A new key goes to the end of its section, before
    // the next header, and a missing section goes to the end of the file.
    const Case cases[] = {
        {"names match without regard to case", "[On]\r\nFd=1\r\n", {},
         {{"ON", "FD", "1"}, {"on", "fd", "1"}, {"oN", "fD", "1"}}, std::nullopt},
        {"blanks around names and values", "  [ ON ]  \r\n \tFD  =  1 2 \t\r\n", {},
         {{"ON", "FD", "1 2"}, {" ON ", " FD\t", "1 2"}}, std::nullopt},
        {"first key wins", "[ON]\nFD=1\nfd=2\n", {}, {{"ON", "FD", "1"}}, std::nullopt},
        {"first section wins", "[ON]\nA=1\n[X]\nB=5\n[on]\nB=2\nA=3\n", {},
         {{"ON", "A", "1"}, {"ON", "B", "DEF"}, {"X", "B", "5"}}, std::nullopt},
        {"missing section, key and file", "[ON]\nFD=1\n", {},
         {{"OFF", "FD", "DEF"}, {"ON", "IP", "DEF"}, {"", "FD", "DEF"}}, std::nullopt},
        {"no file", std::nullopt, {}, {{"ON", "FD", "DEF"}}, std::nullopt},
        {"keys before any section belong to none", "FD=9\n[ON]\nIP=x\n", {},
         {{"ON", "FD", "DEF"}, {"ON", "IP", "x"}}, std::nullopt},
        {"empty value is not the default", "[ON]\nIP=\nTD\nTD=5\n", {}, {{"ON", "IP", ""}, {"ON", "TD", "DEF"}},
         std::nullopt},
        {"comment lines", "[ON]\n;FD=9\n  ; IP=9\nFD=1\n", {}, {{"ON", "FD", "1"}, {"ON", "IP", "DEF"}},
         std::nullopt},
        {"value with '=' in it", "[ON]\nIP=a=b\n", {}, {{"ON", "IP", "a=b"}}, std::nullopt},
        {"CRLF", "[ON]\r\nFD=1\r\nIP=x\r\n", {}, {{"ON", "FD", "1"}, {"ON", "IP", "x"}}, std::nullopt},
        {"LF", "[ON]\nFD=1\nIP=x", {}, {{"ON", "FD", "1"}, {"ON", "IP", "x"}}, std::nullopt},
        {"CR", "[ON]\rFD=1\rIP=x\r", {}, {{"ON", "FD", "1"}, {"ON", "IP", "x"}}, std::nullopt},
        {"mixed line ends", "[ON]\r\n\r\nFD=1\n\rIP=x\r", {}, {{"ON", "FD", "1"}, {"ON", "IP", "x"}},
         std::nullopt},
        {"quotes stripped",
         "[ON]\nA=\"1\"\nB='a b'\nC=\"a'\nD=\"\nE=\"\"\nF= \" x \" \nG=\"in\"side\n", {},
         {{"ON", "A", "1"}, {"ON", "B", "a b"}, {"ON", "C", "\"a'"}, {"ON", "D", "\""}, {"ON", "E", ""},
          {"ON", "F", " x "}, {"ON", "G", "\"in\"side"}},
         std::nullopt},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[ON]\r\nFD=1\r\nIP=" + kServer + "\r\n", {},
         {{"ON", "FD", "1"}, {"ON", "IP", kServer}}, std::nullopt},
        {"UTF-16LE byte-order mark", utf16le(u"[ON]\r\nFD=1\r\nIP=\uC11C\uBC84\r\n"), {},
         {{"ON", "FD", "1"}, {"ON", "IP", kServer}}, std::nullopt},
        {"UTF-16LE surrogate pair", utf16le(u"[ON]\nX=\U0001F600\n"), {}, {{"ON", "X", "\xF0\x9F\x98\x80"}},
         std::nullopt},

        // Writes, with the exact file that results.
        {"missing file is created", std::nullopt, {{"ON", "FD", "0"}, {"ON", "IP", ""}},
         {{"ON", "FD", "0"}, {"ON", "IP", ""}}, "[ON]\r\nFD=0\r\nIP=\r\n"},
        {"replace in place", "[ON]\nFD=1\nIP=x\n[X]\nFD=7\n", {{"on", "fd", "2"}},
         {{"ON", "FD", "2"}, {"X", "FD", "7"}}, "[ON]\r\nfd=2\r\nIP=x\r\n[X]\r\nFD=7\r\n"},
        {"first of duplicate keys replaced", "[ON]\nFD=1\nFD=2\n", {{"ON", "FD", "3"}}, {{"ON", "FD", "3"}},
         "[ON]\r\nFD=3\r\nFD=2\r\n"},
        {"append to its section, blank lines dropped", "[ON]\n\nFD=1\n\n  \n[X]\nA=1\n\n", {{"ON", "BD", "d"}},
         {{"ON", "BD", "d"}, {"X", "A", "1"}}, "[ON]\r\nFD=1\r\nBD=d\r\n[X]\r\nA=1\r\n"},
        {"append to an empty section", "[ON]\n[X]\nA=1\n", {{"ON", "AT", "1"}}, {{"ON", "AT", "1"}},
         "[ON]\r\nAT=1\r\n[X]\r\nA=1\r\n"},
        {"append a missing section", "; settings\r\n[X]\r\nA=1", {{" ON ", " TD ", "0"}}, {{"ON", "TD", "0"}},
         "; settings\r\n[X]\r\nA=1\r\n[ON]\r\nTD=0\r\n"},
        {"comments and other lines kept", "[ON]\n;note\n  FD = 1 \nIP=x\n", {{"ON", "IP", "y"}},
         {{"ON", "FD", "1"}, {"ON", "IP", "y"}}, "[ON]\r\n;note\r\n  FD = 1 \r\nIP=y\r\n"},
        {"leading blanks of a value dropped, line breaks flattened", "[ON]\n", {{"ON", "IP", "  a\r\nFD=9"}},
         {{"ON", "IP", "a  FD=9"}, {"ON", "FD", "DEF"}}, "[ON]\r\nIP=a  FD=9\r\n"},
        {"UTF-8 mark kept", "\xEF\xBB\xBF[ON]\nFD=1\n", {{"ON", "IP", kServer}}, {{"ON", "IP", kServer}},
         "\xEF\xBB\xBF[ON]\r\nFD=1\r\nIP=" + kServer + "\r\n"},
        // Found by fuzz/profile_fuzzer: once the blank line went, the next read took the bytes for a
        // mark and the file's first [ON] for the section, so the written value was not read back.
        {"a plain file that only looks marked stays plain", "\r\n\xEF\xBB\xBF[ON]\r\nFD=1\r\n", {{"ON", "FD", "0"}},
         {{"ON", "FD", "0"}}, "\r\n\xEF\xBB\xBF[ON]\r\nFD=1\r\n[ON]\r\nFD=0\r\n"},
        {"UTF-16LE stays UTF-16LE", utf16le(u"[ON]\nFD=1\n"), {{"ON", "IP", kServer}, {"ON", "FD", "0"}},
         {{"ON", "IP", kServer}, {"ON", "FD", "0"}}, utf16le(u"[ON]\r\nFD=0\r\nIP=\uC11C\uBC84\r\n")},
        {"rewrite keeps stored values", "[ON]\nFD=1\nIP=10.0.0.1\nBR=2\nBD=d\nAT=1\nTD=0\n", {{"ON", "BR", "4"}},
         {{"ON", "FD", "1"}, {"ON", "IP", "10.0.0.1"}, {"ON", "BR", "4"}, {"ON", "BD", "d"}, {"ON", "AT", "1"},
          {"ON", "TD", "0"}},
         "[ON]\r\nFD=1\r\nIP=10.0.0.1\r\nBR=4\r\nBD=d\r\nAT=1\r\nTD=0\r\n"},
    };

    for (const Case& c : cases) {
        // All cases share the expectations below, so without the name a failure would not tell
        // which row it came from.
        SCOPED_TRACE(c.name);
        // A new folder for each case. The no-file cases and the listing at the end would otherwise
        // see the s.ini of the case before.
        TempDir dir;
        const std::string file = dir / "s.ini";
        if (c.initial) writeFile(file, *c.initial);
        ProfileFile ini(file);
        // Has to come before the writes, since the first write creates a missing file.
        EXPECT_EQ(ini.exists(), c.initial.has_value());
        for (const Write& w : c.writes) ini.write(w.section, w.key, w.value);
        // "DEF" tells a missing key from an empty one: "IP=" reads as "", while a line "TD"
        // without '=' counts as no key and reads as "DEF".
        for (const Read& r : c.reads) EXPECT_EQ(ini.read(r.section, r.key, "DEF"), r.expected) << r.section << "/" << r.key;
        if (c.bytes_after) {
            EXPECT_EQ(readFile(file), *c.bytes_after);
        }
        // Nothing but the file itself is left in the folder.
        EXPECT_EQ(testsupport::listDir(dir.path()),
                  (c.initial || !c.writes.empty()) ? std::vector<std::string>{"s.ini"} : std::vector<std::string>{});
    }
}

// The path mixes a drive letter, backslashes and a doubled separator, and must still lead to
// vorun/s.ini under the folder that stands for drive C.
TEST(Profile, WindowsFormPathUnderDriveRoot) {
    testsupport::DriveRoot root("c");
    ProfileFile ini("C:\\vorun\\\\s.ini");
    EXPECT_THROW(ini.write("ON", "FD", "0"), platform::Error);  // folder c:\vorun missing
    fs::create_directory(root.drive('c') + "/vorun");
    // The same object as in the failed write: the failure leaves nothing behind that stops a later
    // write once the folder is there.
    ini.write("ON", "FD", "0");
    EXPECT_EQ(readFile(root.drive('c') + "/vorun/s.ini"), "[ON]\r\nFD=0\r\n");
    EXPECT_EQ(ini.read("ON", "FD", "x"), "0");
}

TEST(Profile, DamagedBytesNeverCrash) {
    // A fixed seed, so that a failing round comes back on the next run with the same standard
    // library.
    std::mt19937 rng(20240115);
    std::uniform_int_distribution<int> anyByte(0, 255);
    TempDir dir;
    const std::string file = dir / "s.ini";
    for (int round = 0; round < 100; ++round) {
        // Lengths go from 0 (round 0, an empty file) to 595 (round 85), then wrap: round 86 gives
        // 602 % 600 = 2. Odd lengths matter too: round 1 puts 7 bytes behind a UTF-16 mark, which
        // leaves half a unit at the end.
        std::string bytes(static_cast<std::size_t>(round * 7 % 600), '\0');
        // Mostly random; some rounds lean on the characters the parser looks at, NULs and marks.
        const char* alphabet = "[]=;\r\n \"'ONFDon\0\xFF\xFE\xEF\xBB\xBF\xD8\xDC";
        // The alphabet holds 23 characters with a NUL among them, so its size is written out;
        // strlen would stop at 15. Change the 23 along with the string.
        for (auto& b : bytes)
            b = (round % 3 == 0) ? alphabet[anyByte(rng) % 23] : static_cast<char>(anyByte(rng));
        // Since 3 and 5 share no factor, marks meet both kinds of content: round 6 is marked and
        // drawn from the alphabet, round 1 is marked and fully random.
        if (round % 5 == 1) bytes = std::string("\xFF\xFE", 2) + bytes;
        if (round % 5 == 2) bytes = "\xEF\xBB\xBF" + bytes;
        writeFile(file, bytes);

        ProfileFile ini(file);
        (void)ini.read("ON", "FD", "DEF");
        (void)ini.read("", "", "");
        // Whatever the bytes were, a written value must be found again, so the write may not put
        // it where the next read looks past it.
        ini.write("ON", "FD", "7");
        EXPECT_EQ(ini.read("ON", "FD", "DEF"), "7") << "round " << round;
    }
    // The length is needed: built from the bare literal, the string would end at the first NUL and
    // the file would be empty. The 13 bytes hold no line end, so the header and the key share one
    // line.
    writeFile(file, std::string("\0\0\0[ON]\0FD=1\0", 13));
    EXPECT_EQ(ProfileFile(file).read("ON", "FD", "DEF"), "DEF");
}

TEST(Profile, UnwritableTargetsThrowAndLeaveNothing) {
    TempDir dir;
    // The folder does not exist.
    {
        ProfileFile ini(dir / "missing/s.ini");
        // A try block instead of EXPECT_THROW, because the error's text and code are checked as
        // well: the message must name the file, and the code must not be 0.
        try {
            ini.write("ON", "FD", "0");
            FAIL() << "write into a missing folder succeeded";
        } catch (const platform::Error& e) {
            EXPECT_NE(std::string(e.what()).find(dir / "missing/s.ini"), std::string::npos) << e.what();
            EXPECT_NE(e.code(), 0);
        }
        // A write does not create the folder it lacks.
        EXPECT_FALSE(testsupport::exists(dir / "missing"));
    }
    // The "folder" is a file: not even root can write there.
    {
        writeFile(dir / "plain", "x");
        EXPECT_THROW(ProfileFile(dir / "plain/s.ini").write("ON", "FD", "0"), platform::Error);
        EXPECT_EQ(readFile(dir / "plain"), "x");
    }
    // The name is taken by a folder.
    {
        fs::create_directory(dir / "s.ini");
        EXPECT_THROW(ProfileFile(dir / "s.ini").write("ON", "FD", "0"), platform::Error);
        // Reading is milder than writing: a folder under the file's name gives the default and no
        // exception.
        EXPECT_EQ(ProfileFile(dir / "s.ini").read("ON", "FD", "DEF"), "DEF");
        // fs::remove throws on a folder that is not empty, so this also shows that the failed
        // write put nothing inside.
        fs::remove(dir / "s.ini");
    }
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"plain"});
}

// Windows' own rule, on both systems: a profile marked read-only is not rewritten, and the
// failed write leaves nothing beside it.
TEST(Profile, ReadOnlyFileIsNotRewritten) {
    TempDir dir;
    const std::string file = dir / "s.ini";
    const std::string before = "[ON]\r\nFD=1\r\n";
    writeFile(file, before);
    // Only after the content is written, as the mark would stop the test's own write too.
    testsupport::makeReadOnly(file);

    try {
        ProfileFile(file).write("ON", "FD", "2");
        FAIL() << "a read-only profile was rewritten";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        EXPECT_NE(e.code(), 0);
    }
    EXPECT_EQ(readFile(file), before);
    // The mark bars writing only; the old value can still be read.
    EXPECT_EQ(ProfileFile(file).read("ON", "FD", "DEF"), "1");
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"s.ini"});
}

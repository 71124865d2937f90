// Names and paths on a drive: 8.3 names in code page 932.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dosfs.h"

namespace {

using fatfmt::makeShortName;
using fatfmt::sameShortName;
using plat::dosfs::splitPath;

// Returns the record as a string of exactly 11 bytes; the length is given because a record has no
// terminating zero. The string means something only when *ok is true.
std::string nameOf(const std::string& component, bool forCreate, bool* ok) {
    uint8_t out[11];
    *ok = makeShortName(component, out, forCreate);
    return std::string(reinterpret_cast<char*>(out), 11);
}

// The stem is padded with blanks to 8 bytes and the extension to 3, and longer parts are cut:
// VERYLONGNAME.TEXT gives VERYLONG and TEX. Upper-casing must step over double-byte characters,
// since a trail byte 0x62 looks like 'b' and would turn into 0x42. In ABCDEFG plus a double-byte
// character only the lead byte would fit as byte 8, so a blank takes its place.
TEST(DosNames, ComponentBecomesElevenBytes) {
    struct Case {
        const char* component;
        bool ok;
        const char* record;  // 11 bytes when ok
    } cases[] = {
        {"README.TXT", true, "README  TXT"},
        {"readme.txt", true, "README  TXT"},
        {"a", true, "A          "},
        {"VERYLONGNAME.TEXT", true, "VERYLONGTEX"},
        {"\x83\x62.txt", true, "\x83\x62      TXT"},           // ャ: the trail 0x62 stays
        {"\x95\x5C.TXT", true, "\x95\x5C      TXT"},           // 表: trail byte 0x5C
        {"ABCDEFG\x93\xFA.TXT", true, "ABCDEFG TXT"},       // 日 would be cut in half: dropped
        {"\xE5\x40.TXT", true, "\x05\x40      TXT"},           // first byte 0xE5 stored as 0x05
        {"\xB1\xB2.TXT", true, "\xB1\xB2      TXT"},           // half-width katakana
        {"", false, ""},
        {".TXT", false, ""},
        {"A.B.C", false, ""},
    };
    for (const auto& c : cases) {
        bool ok;
        std::string got = nameOf(c.component, false, &ok);
        EXPECT_EQ(ok, c.ok) << c.component;
        // A refused name has no record to compare, and a wrong verdict is already reported above.
        if (ok && c.ok) {
            EXPECT_EQ(got, std::string(c.record, 11)) << c.component;
        }
    }
}

TEST(DosNames, CreatedNamesRefuseWildcardsAndForbiddenCharacters) {
    const char* refused[] = {"A*.TXT", "A?.TXT", "A B.TXT", "A+B", "A|B", "A<B", "A\"B", "A;B", "A[B]", "A\x01"};
    for (const char* name : refused) {
        bool ok;
        nameOf(name, true, &ok);
        EXPECT_FALSE(ok) << name;
    }
    bool ok;
    // This call also sets ok, so it has to stay ahead of the check below.
    EXPECT_EQ(nameOf("new-1_x.$$$", true, &ok), "NEW-1_X $$$");
    EXPECT_TRUE(ok);
}

// The stem alone decides, in either case and with any extension: con.txt is refused, TXT.CON is
// not. The digit must be 1 to 9 and end the stem, so COM0, LPT10 and COM1X pass.
TEST(DosNames, CreatedNamesRefuseTheDeviceNames) {
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {
        {"CON", true},       {"con.txt", true},   {"PRN", true},        {"Aux.Dat", true},  {"NUL.X", true},
        {"COM1", true},      {"com9.bin", true},  {"LPT1", true},       {"lpt9.txt", true}, {"CONX", false},
        {"CO", false},       {"NULL.TXT", false}, {"COM0", false},      {"COM", false},     {"LPT10", false},
        {"COM1X.TXT", false}, {"TXT.CON", false}, {"\x83\x62.CON", false},
    };
    for (const auto& c : cases) {
        bool created, looked;
        nameOf(c.name, true, &created);
        nameOf(c.name, false, &looked);
        EXPECT_EQ(created, !c.refused) << c.name;
        EXPECT_TRUE(looked) << c.name;  // an existing record of that name is still found
    }
}

// A first byte of 0x05 equals 0xE5, the stored and the shown form of the same byte. 0x62 and 0x42
// are 'b' and 'B' as single bytes, but as trail bytes they belong to different characters and must
// not match.
TEST(DosNames, MatchingFoldsAsciiOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"README  TXT", "readme  txt", true},
        {"\x05\x40      TXT", "\xE5\x40      TXT", true},
        {"\x83\x62      TXT", "\x83\x42      TXT", false},  // ャ is not ツ: no folding of a trail byte
        {"\x83\x62      TXT", "\x83\x62      txt", true},
        {"README  TXT", "README  TXX", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameShortName(reinterpret_cast<const uint8_t*>(c.a), reinterpret_cast<const uint8_t*>(c.b)), c.same)
            << c.a << " / " << c.b;
}

// Both slashes separate, but 0x5C as a trail byte does not. ".." drops the part before it: in
// \DOC\SUB\..\INDEX.TXT it removes SUB and leaves DOC and INDEX.TXT. A path that ends with no part
// left, such as \DOC\.., is refused, and so are a trailing and a doubled separator.
TEST(DosNames, PathsSplitAndResolveDots) {
    struct Case {
        const char* path;
        bool ok;
        std::vector<std::string> parts;
    } cases[] = {
        {"\\DOC\\README.TXT", true, {"DOC", "README.TXT"}},
        {"README.TXT", true, {"README.TXT"}},
        {"/DOC/SUB/DEEP.TXT", true, {"DOC", "SUB", "DEEP.TXT"}},
        {"\\DOC\\SUB\\..\\INDEX.TXT", true, {"DOC", "INDEX.TXT"}},
        {"\\.\\DOC\\.\\INDEX.TXT", true, {"DOC", "INDEX.TXT"}},
        {"\\..\\..\\README.TXT", true, {"README.TXT"}},  // never above the root
        {"\\\x95\x5C\\FILE.TXT", true, {"\x95\x5C", "FILE.TXT"}},
        {"\\\x97\x5C\x92\xE8\x95\x5C.TXT", true, {"\x97\x5C\x92\xE8\x95\x5C.TXT"}},
        {"", false, {}},
        {"\\", false, {}},
        {"\\DOC\\", false, {}},
        {"\\DOC\\\\X", false, {}},
        {"\\DOC\\..", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(splitPath(c.path, parts), c.ok) << c.path;
        // The parts are compared only on success; what a refused path leaves in the vector is not
        // fixed here.
        if (c.ok) {
            EXPECT_EQ(parts, c.parts) << c.path;
        }
    }
}

}  // namespace

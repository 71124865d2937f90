// The menu file: its lines as items and templates, the faults it is refused
// for (with the line), and its items in the menu with %i and %o expanded.
#include "shell/menu_conf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "shell/main_menu.h"
#include "shell_support.h"
#include "support/bios_keys.h"
#include "test_image.h"

namespace {

using shell::MenuConf;
using shell::parseMenuConf;

// Counts bytes, so the text must already be in code page 932. A string longer than n would be cut.
std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// The item that the parser adds at the end when the file has no "$" item of its own. Its text is 8
// double-byte characters, so 14 blanks follow.
const std::string kOther = pad(SJS("その他のコマンド"), 30);

// The two lists run in parallel: the template at an index belongs to the item at the same index.
struct GoodCase {
    const char* what;
    std::string text;
    std::vector<std::string> items;      // without the padding
    std::vector<std::string> templates;  // without the padding
};

TEST(MenuConf, GoodFilesGiveTheirItemsAndEndWithOtherCommands) {
    // It is 15 characters of two bytes each. In UTF-8 the same text takes 45 bytes, so the limit
    // of 30 must be applied after the conversion.
    const std::string maxText = SJS("ディスクの検査（ｆｓｃｋ）１２");  // 30 bytes in code page 932
    ASSERT_EQ(maxText.size(), 30u);
    // A line is split at its first bar, and later bars belong to the template. Blanks around both
    // halves are dropped, and a "#" starts a comment even after blanks. The menu holds eleven
    // items, one of which must be "$": ten others leave room for the added one, while eleven pass
    // only if the file brings its own.
    const GoodCase cases[] = {
        {"one item", "Disk check | !fsck.fat -n %i\n", {"Disk check", SJS("その他のコマンド")},
         {"!fsck.fat -n %i", "$"}},
        {"comments, blank lines, blanks around, CR LF",
         "# tools\r\n\r\n   Listing  |  !mdir -/ -i %i@@%o ::  \r\n  # more\n", {"Listing", SJS("その他のコマンド")},
         {"!mdir -/ -i %i@@%o ::", "$"}},
        {"the file's own $ item, not at the end", "Any command | $\nCopy | !dd if=%i of=/tmp/copy.img\n",
         {"Any command", "Copy"}, {"$", "!dd if=%i of=/tmp/copy.img"}},
        {"prefixes before $", "Type one | !^$\n", {"Type one"}, {"!^$"}},
        {"a 30-byte Japanese text, a 40-byte template", "ディスクの検査（ｆｓｃｋ）１２|!fsck.fat -n %i %d %p %n xx 123456789012\n",
         {maxText, SJS("その他のコマンド")}, {"!fsck.fat -n %i %d %p %n xx 123456789012", "$"}},
        {"a pipe in the template", "Count | !mdir -i %i@@%o :: | wc -l\n", {"Count", SJS("その他のコマンド")},
         {"!mdir -i %i@@%o :: | wc -l", "$"}},
        {"no last line feed", "A | !a", {"A", SJS("その他のコマンド")}, {"!a", "$"}},
        {"ten items and the added one",
         "1|a\n2|a\n3|a\n4|a\n5|a\n6|a\n7|a\n8|a\n9|a\n10|a\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", SJS("その他のコマンド")},
         {"a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "$"}},
        {"eleven items, one of them $",
         "1|a\n2|a\n3|a\n4|a\n5|a\n6|a\n7|a\n8|a\n9|a\n10|a\nany|$\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "any"},
         {"a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "$"}},
        {"nothing but comments", "# none\n", {SJS("その他のコマンド")}, {"$"}},
    };
    for (const GoodCase& c : cases) {
        MenuConf conf;
        int line = -1;
        std::string why;
        ASSERT_TRUE(parseMenuConf(c.text, conf, &line, &why)) << c.what << ": line " << line << ": " << why;
        // The sizes must agree before the loop, which uses one index for both the expected and the
        // parsed lists.
        ASSERT_EQ(conf.items.size(), c.items.size()) << c.what;
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(conf.items[i], pad(c.items[i], 30)) << c.what << " item " << i;
            EXPECT_EQ(conf.templates[i], pad(c.templates[i], 40)) << c.what << " template " << i;
        }
    }
}

struct BadCase {
    const char* what;
    std::string text;
    int line;
    const char* why;
};

// Line numbers start at 1 and count comments and blank lines too, so that they match what an
// editor shows.
TEST(MenuConf, BadLinesAreNamedWithTheirNumber) {
    const BadCase cases[] = {
        {"no bar", "# a comment\nfsck.fat -n %i\n", 2, "no '|'"},
        {"no text", " | !fsck.fat\n", 1, "no item text"},
        {"no template", "Check |   \n", 1, "no template"},
        {"a text of 31 bytes", "A:\nB | b\n" + std::string(31, 'x') + " | !x\n", 1, "no '|'"},
        {"a text of 31 bytes after good lines", "B | b\n" + std::string(31, 'x') + " | !x\n", 2, "longer than 30"},
        {"a Japanese text of 32 bytes", "ディスクの検査（ｆｓｃｋ）１２３|!x\n", 1, "longer than 30"},
        {"a template of 41 bytes", "T | !" + std::string(40, 'y') + "\n", 1, "longer than 40"},
        {"an unknown placeholder", "T | !mdir %x\n", 1, "unknown placeholder %x"},
        {"a % at the end", "\nT | !mdir %\n", 2, "a % ends"},
        {"a character outside code page 932", "T | !echo \xF0\x9F\x98\x80\n", 1, "outside code page 932"},
        {"text outside code page 932", "\xE2\x82\xAC price | !x\n", 1, "outside code page 932"},
        {"broken UTF-8", "T | !echo \xC3\n", 1, "outside code page 932"},
        {"a text beginning with $", "$5 | !x\n", 1, "may not begin with $"},
        {"prefixes and nothing else", "T | !^\n", 1, "names no command"},
        {"something after $", "T | $ ls\n", 1, "nothing may follow $"},
        {"twelve items", "1|a\n2|a\n3|a\n4|a\n5|a\n6|a\n7|a\n8|a\n9|a\n10|a\n11|$\n12|a\n", 12, "more than 11"},
        {"eleven items without $", "1|a\n2|a\n3|a\n4|a\n5|a\n6|a\n7|a\n8|a\n9|a\n10|a\n11|a\n", 12, "no $ item"},
    };
    for (const BadCase& c : cases) {
        MenuConf conf;
        // Put in beforehand to show that a refused file leaves the list empty, with neither old
        // items nor those from the good lines before the fault.
        conf.items.push_back("left over");
        int line = -1;
        std::string why;
        EXPECT_FALSE(parseMenuConf(c.text, conf, &line, &why)) << c.what;
        EXPECT_EQ(line, c.line) << c.what << ": " << why;
        // The table gives only a part of each message, so the rest of the wording is free to
        // change.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(conf.items.empty()) << c.what;
    }
}

// ---- In the menu -----------------------------------------------------------

struct MenuRig : testing::Test {
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    void SetUp() override {
        f.addDrive(testimage::floppy144());
        // The menu file is looked for below this directory, as torv/menu.conf, which is the path
        // that file() fills.
        f.env["XDG_CONFIG_HOME"] = "/cfg";
    }
    // The menu in use is global and outlives the fixture. Without this, the items of one test's
    // file would still be there for the next test in the same process.
    void TearDown() override { shell::useMenuConf(nullptr); }
    // Must be called before runTorv, which reads the file at its start. A second call replaces the
    // text of the first.
    void file(const std::string& text) {
        auto& m = f.files["/cfg/torv/menu.conf"];
        m.data.assign(text.begin(), text.end());
    }
};

TEST_F(MenuRig, TheFilesItemsFollowTheFourScreens) {
    file("Disk check | !fsck.fat -n %i\nListing | mdir -/ -i %i@@%o ::\n");
    ASSERT_TRUE(shelltest::runTorv().waiting);
    // Four built-in screens, two items from the file and the added one. They stand on rows 5 to
    // 11, so row 12 must be blank.
    EXPECT_EQ(shell::menu.itemCount, 7);
    EXPECT_EQ(f.textAt(2, 8, 30), pad(SJS("ディレクトリモード"), 30)) << "item 3 stays";
    EXPECT_EQ(f.textAt(2, 9, 30), pad("Disk check", 30));
    EXPECT_EQ(f.textAt(2, 10, 30), pad("Listing", 30));
    EXPECT_EQ(f.textAt(2, 11, 30), kOther);
    EXPECT_EQ(f.textAt(2, 12, 30), std::string(30, ' ')) << "no built-in item after them";
    EXPECT_TRUE(f.err.empty()) << f.err;
}

TEST_F(MenuRig, ABadFileIsReportedAndTheBuiltInMenuStays) {
    file("Disk check | !fsck.fat -n %i\nListing | mdir %q\n");
    ASSERT_TRUE(shelltest::runTorv().waiting);
    EXPECT_EQ(f.err, "torv: /cfg/torv/menu.conf:2: unknown placeholder %q; the built-in menu is used\n");
    EXPECT_EQ(shell::menu.itemCount, 12);
    EXPECT_EQ(f.textAt(2, 9, 30), shell::menuItem(4));
    EXPECT_EQ(std::string(shell::menuItem(4)), SJS("ＦＡＴの最適化      (QAPU.EXE)"));
}

TEST_F(MenuRig, WithoutAFileTheBuiltInMenuStays) {
    ASSERT_TRUE(shelltest::runTorv().waiting);
    EXPECT_EQ(shell::menu.itemCount, 12);
    // A missing file is the normal case and gives no message.
    EXPECT_TRUE(f.err.empty());
}

// The source and offset describe the host image behind drive A. An empty source means that there
// is none.
struct ExpandCase {
    const char* what;
    std::string line;
    std::string source;
    uint64_t offset;
    std::vector<uint16_t> keys;
    std::string ran;  // "" for nothing run
};

// The items of the file begin at 4, after the four screens, so the digit 4 picks the only one. A
// "^" makes it run on that key alone; without the prefix the question and the parameter box come
// first.
TEST_F(MenuRig, ImagePlaceholdersTakeTheWholeTail) {
    using namespace bioskey;
    // This is 102 characters. Used once, the command line comes to 11 + 102 + 3 = 116 and runs;
    // used twice it would be 219, and nothing runs.
    const std::string longPath = "/images/" + std::string(90, 'p') + ".img";
    // Characters special to the host's shell, here the blank and the "&", get a backslash. The %o
    // is the plain byte offset in decimal: 32256 is 63 sectors of 512 bytes.
    const ExpandCase cases[] = {
        {"%i quoted, at once", "Check | ^fsck.fat -n %i", "/tmp/my disk&1.img", 0, {'4'},
         "/C fsck.fat -n /tmp/my\\ disk\\&1.img"},
        {"%i@@%o of a partition", "List | ^mdir -/ -i %i@@%o ::", "/dev/sdb", 32256, {'4'},
         "/C mdir -/ -i /dev/sdb@@32256 ::"},
        {"longer than 64 characters", "List | ^mdir -i %i ::", longPath, 0, {'4'}, "/C mdir -i " + longPath + " ::"},
        {"too long for the tail: nothing runs", "List | ^mdir -i %i %i ::", longPath, 0, {'4'}, ""},
        {"no image on the host: nothing runs", "List | ^mdir -i %i ::", "", 0, {'4'}, ""},
        {"Enter asks, then the parameter box", "Check | fsck.fat -n %i", "/tmp/a.img", 0, {'4', 'y', enter},
         "/C fsck.fat -n /tmp/a.img"},
    };
    for (const ExpandCase& c : cases) {
        f.keys.clear();
        f.interpreterRuns.clear();
        f.out.clear();
        // The entry has to be removed and not just left alone, or the case without an image would
        // find the source of the round before.
        f.sources.clear();
        if (!c.source.empty()) f.sources[0] = {c.source, c.offset};
        file(c.line + "\n");
        for (uint16_t k : c.keys) f.pushKey(k);
        ASSERT_TRUE(shelltest::runTorv().waiting) << c.what;
        if (c.ran.empty()) {
            // The first element is touched only when the expectation fails, since the message is
            // not evaluated otherwise, and then the list is not empty.
            EXPECT_TRUE(f.interpreterRuns.empty()) << c.what << ": " << f.interpreterRuns[0];
            EXPECT_NE(f.out.find('\a'), std::string::npos) << c.what << ": a beep";
        } else {
            ASSERT_EQ(f.interpreterRuns.size(), 1u) << c.what;
            EXPECT_EQ(f.interpreterRuns[0], c.ran) << c.what;
        }
    }
}

}  // namespace

namespace {

// The example shipped beside the help file is a good menu file.
TEST(MenuConf, TheShippedExampleParses) {
    // TORV_SOURCE_DIR is a string literal joined to the path by the compiler, so the test does not
    // depend on the current directory.
    std::FILE* in = std::fopen(TORV_SOURCE_DIR "/data/menu.conf.example", "rb");
    ASSERT_NE(in, nullptr);
    std::string text;
    char piece[4096];
    // The last piece may be short, so only the n bytes that were read are appended. The loop ends
    // when fread gives 0.
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, in)) > 0;) text.append(piece, n);
    std::fclose(in);
    MenuConf conf;
    int line = 0;
    std::string why;
    ASSERT_TRUE(parseMenuConf(text, conf, &line, &why)) << "line " << line << ": " << why;
    EXPECT_EQ(conf.items.size(), 5u);
    EXPECT_EQ(conf.templates[0], pad("!fsck.fat -n %i", 40));
    EXPECT_EQ(conf.items.back(), kOther);
}

}  // namespace

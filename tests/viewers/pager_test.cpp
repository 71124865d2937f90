/*
 * Runs the text pager on the fake platform: a file name is typed into its prompt, further keys
 * move through the pages, and the screen is compared cell by cell. runPager returns when a key
 * leaves it; when the queued keys run out instead, the fake throws and the page stays up to be
 * read. The pager keeps its open file and page between calls, so stay can go on where openAndStay
 * stopped, while resetPager brings back the name prompt. Two derived fixtures use a wider and a
 * taller screen.
 */
#include "viewers/pager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake.h"
#include "support/fixtures.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/screen_pattern.h"

namespace {

using namespace screen;
using plat::FakeKeysExhausted;
using viewtest::kDown;
using viewtest::kEsc;
using viewtest::kHome;
using viewtest::kUp;

// The character expected in the cell behind a line whose end was read. Here it is cell contents,
// not the Esc key.
constexpr uint8_t kArrow = 0x1B;

std::string lines(int n, const std::string& prefix = "line ") {
    std::string text;
    for (int i = 1; i <= n; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

class PagerTest : public ::testing::Test {
protected:
    // The size goes in through the constructor because scope needs it when it is built, before
    // SetUp starts the screen.
    explicit PagerTest(uint16_t columns = 80, uint8_t rows = 25) : scope(columns, rows) {}
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    int x0 = 0, w = 80, h = 24;

    void SetUp() override {
        ASSERT_EQ(startScreen(), StartResult::ok);
        // A test that ends in the expected throw leaves its file open, and the next runPager would
        // then skip the prompt.
        viewers::resetPager();
        // The layout is copied after startScreen, so that it fits the size of this fake screen;
        // the initial values above suit 80 by 25 only.
        x0 = originX;
        w = layoutWidth;
        h = usableRows;
    }
    void TearDown() override { viewers::resetPager(); }

    // The bytes go in unchanged, zeros included, so each test chooses its own line ends.
    void put(const std::string& path, const std::string& bytes) {
        f.files[path].data.assign(bytes.begin(), bytes.end());
    }
    // Opens the file through the name prompt, then presses the keys; the
    // pager is left waiting for the next key.
    void openAndStay(const std::string& path, const std::vector<uint16_t>& keys = {}) {
        // Use this only while no file is open. Otherwise no prompt appears, and the letters of the
        // path would reach the pager as keys.
        viewtest::typeLine(f, path);
        stay(keys);
    }
    // Called alone, it goes on with the file already open, or stops at the prompt if there is
    // none. The throw does not close the file.
    void stay(const std::vector<uint16_t>& keys = {}) {
        for (uint16_t k : keys) f.pushKey(k);
        EXPECT_THROW(viewers::runPager(), FakeKeysExhausted);
    }
    // A negative n means the whole layout width; w is a member and so cannot be the default
    // argument itself.
    std::string row(int y, int n = -1) { return f.textAt(x0, y, n < 0 ? w : n); }
    std::string page() { return f.textAt(x0 + w - 2, 0, 2); }
    // The row as text followed by the line-end arrow, blank-padded.
    std::string endedRow(const std::string& s) {
        // The arrow takes a cell, so s may have at most w - 1 bytes; more would wrap the unsigned
        // count below.
        std::string r = s + char(kArrow);
        return r + std::string(static_cast<size_t>(w) - r.size(), ' ');
    }
    std::string blankRow() { return std::string(static_cast<size_t>(w), ' '); }
};

TEST_F(PagerTest, DrawsTheTopLineAndTwentyThreeRowsOfEightyCells) {
    auto before = viewtest::fillPattern(f);
    put("/t/a.txt", lines(30));
    openAndStay("/t/a.txt");
    EXPECT_EQ(f.textAt(0, 0, 8), "/t/a.txt");
    EXPECT_EQ(f.attrAt(0, 0), colPagerBar);
    // The path takes 8 cells, and 17 blanks fill the bar up to column 25, where the key help
    // starts.
    EXPECT_EQ(f.textAt(8, 0, 17), std::string(17, ' '));
    EXPECT_EQ(f.attrAt(20, 0), colPagerBar);
    const std::string keysHelp = SJS("↓(sp):次 ↑:前 V:(再)表示 Q:ｸﾛｰｽﾞ HM:戻る");
    EXPECT_EQ(f.textAt(25, 0, static_cast<int>(keysHelp.size())), keysHelp);
    EXPECT_EQ(f.attrAt(25, 0), colPagerKeys);
    EXPECT_EQ(f.textAt(72, 0, 8), "page : 1");
    EXPECT_EQ(page(), " 1");
    for (int x = 72; x < 80; ++x) EXPECT_EQ(f.attrAt(x, 0), colPagerPage) << x;

    for (int y = 1; y <= 23; ++y) {
        std::string text = "line " + std::to_string(y);
        EXPECT_EQ(row(y), endedRow(text)) << y;
        const int mark = static_cast<int>(text.size());
        for (int x = 0; x < 80; ++x) EXPECT_EQ(f.attrAt(x, y), x == mark ? colPagerEol : colPagerText) << x << "," << y;
    }
    // The last physical row is not the pager's.
    EXPECT_EQ(std::vector<uint16_t>(f.screen.begin() + 24 * 80, f.screen.end()),
              std::vector<uint16_t>(before.begin() + 24 * 80, before.end()));
    EXPECT_EQ(std::vector<uint16_t>(f.shown.begin(), f.shown.begin() + 24 * 80),
              std::vector<uint16_t>(f.screen.begin(), f.screen.begin() + 24 * 80));
}

TEST_F(PagerTest, PagesForwardAndBackAndStopsAtTheEnds) {
    put("/t/a.txt", lines(30));
    const struct {
        std::vector<uint16_t> keys;
        const char* number;
        const char* firstRow;  // "" for a blank row
    } cases[] = {
        {{kDown}, " 2", "line 24"},
        {{kDown, kDown}, " 2", "line 24"},    // the end was seen on page 2
        {{kDown, kUp}, " 1", "line 1"},
        {{kUp}, " 1", "line 1"},              // nothing before the first page
        {{' '}, " 2", "line 24"},             // space and Ctrl+B act as Down
        {{0x3002}, " 2", "line 24"},
        {{kDown, 'v'}, " 2", "line 24"},
    };
    for (const auto& c : cases) {
        // Without this the next round would find the file still open and get no prompt for the
        // name it types.
        viewers::resetPager();
        openAndStay("/t/a.txt", c.keys);
        EXPECT_EQ(page(), c.number);
        EXPECT_EQ(row(1), endedRow(c.firstRow));
    }
    // Page 2 holds lines 24 to 30 and then blank rows.
    EXPECT_EQ(row(7), endedRow("line 30"));
    for (int y = 8; y <= 23; ++y) EXPECT_EQ(row(y), blankRow()) << y;
}

TEST_F(PagerTest, AFileEndingInsideTheFirstPage) {
    put("/t/short.txt", "one\ntwo\nthree");
    // The end of the file was already met on page 1, so Down has nowhere to go.
    openAndStay("/t/short.txt", {kDown});
    EXPECT_EQ(page(), " 1");
    EXPECT_EQ(row(1), endedRow("one"));
    EXPECT_EQ(row(2), endedRow("two"));
    EXPECT_EQ(row(3), "three" + std::string(75, ' '));  // no line end, no mark
    for (int x = 0; x < 80; ++x) EXPECT_EQ(f.attrAt(x, 3), colPagerText);
    for (int y = 4; y <= 23; ++y) EXPECT_EQ(row(y), blankRow()) << y;
}

TEST_F(PagerTest, ExactlyOnePageOfLinesLeavesABlankSecondPage) {
    std::string text;
    // These lines fill rows 1 to 23 exactly, and the end is not yet noticed when the page is full.
    // Down therefore opens a page 2 with nothing on it, and the second Down stays there.
    for (int i = 0; i < 23; ++i) text += "123456789\n";
    put("/t/full.txt", text);
    openAndStay("/t/full.txt");
    for (int y = 1; y <= 23; ++y) EXPECT_EQ(row(y), endedRow("123456789")) << y;
    stay({kDown});
    EXPECT_EQ(page(), " 2");
    for (int y = 1; y <= 23; ++y) EXPECT_EQ(row(y), blankRow()) << y;
    stay({kDown});
    EXPECT_EQ(page(), " 2");
}

TEST_F(PagerTest, ExpandsTabsToTheTabWidth) {
    // A tab runs to the next multiple of the width: "a" ends at column 1, so width 8 gives seven
    // blanks and width 4 gives three. The keys 4 and 8 set the width and the open page follows.
    const struct {
        const char* text;
        std::vector<uint16_t> keys;
        std::string shown;
    } cases[] = {
        {"a\tb\n", {}, "a       b"},
        {"a\tb\n", {'4'}, "a   b"},
        {"a\tb\n", {'4', '8'}, "a       b"},
        {"abcdefgh\tX\n", {}, "abcdefgh        X"},  // a tab at a tab stop moves a whole stop
        {"\t\tX\n", {'4'}, "        X"},
    };
    for (const auto& c : cases) {
        viewers::resetPager();
        put("/t/tab.txt", c.text);
        openAndStay("/t/tab.txt", c.keys);
        EXPECT_EQ(row(1), endedRow(c.shown)) << c.text;
    }
}

TEST_F(PagerTest, TheTabWidthStaysForTheRun) {
    put("/t/tab.txt", "a\tb\n");
    viewtest::typeLine(f, "/t/tab.txt");
    f.pushChar('4');
    // Closing with q makes runPager return, so the second opening goes through the prompt again
    // and only the width carries over.
    f.pushChar('q');
    viewers::runPager();
    openAndStay("/t/tab.txt");
    EXPECT_EQ(row(1), endedRow("a   b"));
}

TEST_F(PagerTest, LongLinesWrapAndOnlyTheirLastRowIsMarked) {
    // 200 is 80 + 80 + 40, so the mark lands in column 40 of the third row.
    put("/t/long.txt", std::string(200, 'x') + "\nnext\n");
    openAndStay("/t/long.txt");
    EXPECT_EQ(row(1), std::string(80, 'x'));
    EXPECT_EQ(row(2), std::string(80, 'x'));
    EXPECT_EQ(row(3), endedRow(std::string(40, 'x')));
    EXPECT_EQ(row(4), endedRow("next"));
    for (int y = 1; y <= 2; ++y)
        for (int x = 0; x < 80; ++x) EXPECT_EQ(f.attrAt(x, y), colPagerText);
    EXPECT_EQ(f.attrAt(40, 3), colPagerEol);
    // A line of exactly the width puts its mark alone on the next row.
    viewers::resetPager();
    put("/t/w.txt", std::string(80, 'y') + "\n");
    openAndStay("/t/w.txt");
    EXPECT_EQ(row(1), std::string(80, 'y'));
    // The row is full before the line end is read, so the mark costs a row of its own.
    EXPECT_EQ(row(2), endedRow(""));
    EXPECT_EQ(f.attrAt(0, 2), colPagerEol);
}

TEST_F(PagerTest, FiftyPagesAreTheMost) {
    put("/t/big.txt", lines(23 * 60));
    // 49 Downs reach page 50. The other eleven change nothing, although the file has lines for 60
    // pages.
    std::vector<uint16_t> downs(60, kDown);
    openAndStay("/t/big.txt", downs);
    EXPECT_EQ(page(), "50");
    EXPECT_EQ(row(1, 9), "line 1128");  // 49 pages of 23 lines before it
    stay({kUp});
    EXPECT_EQ(page(), "49");
    EXPECT_EQ(row(1, 9), "line 1105");
}

TEST_F(PagerTest, CrLfEndsALineOnceAndFFEndsItWithoutAMark) {
    put("/t/dos.txt", "dos\r\nline\r\n");
    openAndStay("/t/dos.txt");
    EXPECT_EQ(row(1), endedRow("dos"));
    EXPECT_EQ(row(2), endedRow("line"));

    // Pages of a CR LF file start where the page before ended.
    viewers::resetPager();
    std::string dos;
    // The first page holds 23 CR bytes that are not drawn. A page start worked out without them
    // would be 23 bytes too early.
    for (int i = 1; i <= 30; ++i) dos += "line " + std::to_string(i) + "\r\n";
    put("/t/dos2.txt", dos);
    openAndStay("/t/dos2.txt", {kDown});
    EXPECT_EQ(row(1), endedRow("line 24"));
    stay({kUp});
    EXPECT_EQ(row(1), endedRow("line 1"));

    viewers::resetPager();
    // The literal is split because \xFF would take the following c and d as more hex digits. The
    // six bytes are a, b, 0xFF, c, d and LF.
    put("/t/ff.txt", std::string("ab\xFF" "cd\n", 6));
    openAndStay("/t/ff.txt");
    EXPECT_EQ(row(1), "ab" + std::string(78, ' '));
    EXPECT_EQ(row(2), endedRow("cd"));
}

TEST_F(PagerTest, ZeroBytesAndDoubleByteTextPassThrough) {
    // With the pattern underneath, blanks behind the text can only come from the pager drawing the
    // row to its end.
    viewtest::fillPattern(f);
    const std::string kanji = SJS("漢字");
    // The length 4 keeps the zero inside the string, which would otherwise end after 'a'.
    put("/t/z.txt", std::string("a\0b\n", 4) + kanji + "\n");
    openAndStay("/t/z.txt");
    EXPECT_EQ(f.charAt(0, 1), 'a');
    EXPECT_EQ(f.charAt(1, 1), 0x00);
    EXPECT_EQ(f.charAt(2, 1), 'b');
    EXPECT_EQ(f.charAt(3, 1), kArrow);
    EXPECT_EQ(row(1).substr(4), std::string(76, ' '));  // the rest of the row is drawn
    EXPECT_EQ(row(2), endedRow(kanji));
}

TEST_F(PagerTest, EscAndHomeKeepTheFileAtItsPageAndQClosesIt) {
    put("/t/a.txt", lines(60));
    for (uint16_t leave : {kEsc, kHome}) {
        viewers::resetPager();
        auto before = viewtest::fillPattern(f);
        viewtest::typeLine(f, "/t/a.txt");
        // Page 2 is reached first, because page 1 would look the same whether the place was kept
        // or lost.
        f.pushKey(kDown);
        f.pushKey(leave);
        viewers::runPager();
        EXPECT_EQ(f.screen, before);  // restored cell for cell
        EXPECT_EQ(f.shown, before);
        stay();  // no question: the same file at the same page
        EXPECT_EQ(page(), " 2");
        EXPECT_EQ(row(1, 7), "line 24");
    }
    auto before = viewtest::fillPattern(f);
    // The last stay left the file open, so this key goes to the pager and not into the name
    // prompt.
    f.pushKey('Q');
    viewers::runPager();
    EXPECT_EQ(f.screen, before);
    stay();  // asks for a file name again
    const std::string question = SJS("表示したいファイル名は？");
    EXPECT_EQ(f.textAt(24, 11, static_cast<int>(question.size())), question);
}

TEST_F(PagerTest, AnEmptyNameOrAMissingFileGoesBack) {
    put("/t/a.txt", "text\n");
    auto before = viewtest::fillPattern(f);
    f.pushKey(viewtest::kEnter);
    // An empty name brings up no report: a report would wait for a key and throw here.
    viewers::runPager();
    EXPECT_EQ(f.screen, before);
    EXPECT_TRUE(f.keys.empty());

    viewtest::typeLine(f, "/t/none.txt");
    EXPECT_THROW(viewers::runPager(), FakeKeysExhausted);  // the report waits for a key
    const std::string report = SJS("ファイルが見つかりません");
    EXPECT_EQ(f.textAt(24, 11, static_cast<int>(report.size())), report);

    // Any key ends the report, and the screen is as it was; the next call
    // asks again.
    before = viewtest::fillPattern(f);
    viewtest::typeLine(f, "/t/none.txt");
    f.pushKey('x');
    viewers::runPager();
    EXPECT_EQ(f.screen, before);
    EXPECT_TRUE(f.keys.empty());
    // The failed opening left no file behind, so this name is read by a new prompt.
    viewtest::typeLine(f, "/t/a.txt");
    stay();
    EXPECT_EQ(row(1), endedRow("text"));
}

TEST_F(PagerTest, PagesAFileOnAMountedDrive) {
    REQUIRE_IMAGE(image, "floppy144.img");
    // The paths below begin with A:, so the image has to become drive 0.
    ASSERT_EQ(f.addDrive(fixtures::readFile(image)), 0);
    openAndStay("A:\\README.TXT");
    EXPECT_EQ(f.textAt(0, 0, 13), "A:\\README.TXT");
    EXPECT_EQ(row(1), endedRow("FLOPPY144 fixture image"));
    // These 73 characters and the mark fit in 80 cells, so nothing wraps and row 3 stays blank.
    EXPECT_EQ(row(2), endedRow("FAT12, 1.44 MB, 512-byte sectors, 1 sector per cluster, 224 root entries."));
    EXPECT_EQ(row(3), blankRow());

    viewers::resetPager();
    openAndStay("A:\\DOC\\INDEX.TXT");
    EXPECT_EQ(row(1), endedRow("DOC index"));
    EXPECT_EQ(row(4), endedRow("SUB"));
}

class WidePager : public PagerTest {
protected:
    WidePager() : PagerTest(132, 25) {}
};

TEST_F(WidePager, UsesAHundredColumnsInTheMiddleAndWritesNothingOutside) {
    // The positions below are fixed numbers that rest on this: (132 - 100) / 2 = 16, so the pager
    // owns columns 16 to 115.
    ASSERT_EQ(x0, 16);
    ASSERT_EQ(w, 100);
    auto before = viewtest::fillPattern(f);
    // A tab at column 97 reaches column 104: the blanks past the width stay
    // off the screen, and the text after the tab goes on the next row.
    put("/t/wide.txt", std::string(97, 'w') + "\tX\n");
    openAndStay("/t/wide.txt");
    EXPECT_EQ(f.textAt(16 + 92, 0, 8), "page : 1");
    EXPECT_EQ(f.textAt(16 + 98, 0, 2), " 1");
    // The tab stands for seven blanks, columns 97 to 103. Three fit into the width, and the other
    // four are dropped and not carried over.
    EXPECT_EQ(row(1), std::string(97, 'w') + "   ");
    EXPECT_EQ(row(2), endedRow("X"));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 132; ++x) {
            // Skips the pager's own area, 100 by 24 cells. The last row is compared over its full
            // width.
            if (y < 24 && x >= 16 && x < 116) continue;
            // ASSERT stops at the first wrong cell, where EXPECT could report up to 900 of them.
            ASSERT_EQ(f.screen[static_cast<size_t>(y * 132 + x)], before[static_cast<size_t>(y * 132 + x)])
                << x << "," << y;
        }
    }
}

class TallPager : public PagerTest {
protected:
    TallPager() : PagerTest(80, 40) {}
};

TEST_F(TallPager, PagesGrowWithTheScreen) {
    put("/t/a.txt", lines(100));
    openAndStay("/t/a.txt", {kDown});
    EXPECT_EQ(row(1, 7), "line 39");
    EXPECT_EQ(row(38, 7), "line 76");
}

}  // namespace

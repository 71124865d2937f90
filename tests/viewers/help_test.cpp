/*
 * Tests the help viewer on a fake platform whose screen, files, environment and keys are all held
 * in memory. A test stores a help file, queues keys and calls viewers::showHelp; when no closing
 * key is queued, the fake throws once the keys run out, and the drawn window stays up to be read
 * cell by cell. The viewer keeps the path it found from one call to the next, so the fixture has
 * it forgotten around each test. The last tests read the real help file from the source tree and
 * hold it to the limits of the window.
 */
#include "viewers/help.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/screen_pattern.h"

namespace {

using namespace screen;
using plat::FakeKeysExhausted;
using viewtest::kDown;
using viewtest::kEnter;
using viewtest::kEsc;
using viewtest::kUp;

// Ends the last line with CR LF too, so {"#a", "b"} becomes seven bytes. An empty list gives an
// empty file.
std::vector<uint8_t> crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

class Help : public ::testing::Test {
protected:
    // scope has to stay above f: members are initialised in the order of declaration, and f refers
    // into scope.
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;

    void SetUp() override {
        ASSERT_EQ(startScreen(), StartResult::ok);
        // A path found by an earlier test would win over the variable set below, so it is dropped
        // before the first showHelp.
        viewers::forgetHelpFile();
        f.env["TORV"] = "/hlp";
    }
    void TearDown() override { viewers::forgetHelpFile(); }

    // Replaces the one file that the variable from SetUp leads to. A test may call it several
    // times: the path stays the same and the next showing uses the new contents.
    void file(const std::vector<std::string>& lines) { f.files["/hlp/torv.hlp"].data = crlf(lines); }

    // Shows the topic and leaves the window up: the script of keys runs out
    // while the viewer waits for the next one.
    void showAndStay(const char* topic) { EXPECT_THROW(viewers::showHelp(topic), FakeKeysExhausted); }

    // y is a screen row and the text starts on row 4, so line n of a page is read with row(n + 3).
    std::string row(int y) { return f.textAt(10, y, 60); }
    // Needs at most 60 bytes: the count is unsigned, so a longer text would wrap it to a huge
    // length and std::string would throw.
    static std::string padded(const std::string& s) { return s + std::string(60 - s.size(), ' '); }
};

TEST_F(Help, ShowsTheRequestedTopicWithItsNumberAndTheCount) {
    // The line in front of the first '#' belongs to no topic and is not counted, which makes
    // "sec/edit" the second of three.
    file({"before any topic", "#sector", "sector page", "#sec/edit", "edit line 1", "edit line 2", "#sec/copy",
          "copy page"});
    showAndStay("sec/edit");
    EXPECT_EQ(f.textAt(60, 3, 7), "[ 2/ 3]");
    EXPECT_EQ(row(4), padded("edit line 1"));
    EXPECT_EQ(row(5), padded("edit line 2"));
    for (int y = 6; y <= 19; ++y) EXPECT_EQ(row(y), std::string(60, ' ')) << y;  // stops at '#sec/copy'
    for (int y = 4; y <= 19; ++y) EXPECT_EQ(f.attrAt(10, y), colHelpText);
}

TEST_F(Help, DrawsTheFrameTitleFooterAndShadow) {
    auto before = viewtest::fillPattern(f);
    file({"#main", "text"});
    showAndStay("main");
    struct Cell {
        int x, y;
        uint8_t ch, attr;
    };
    // The corners at (9,3) and (70,20) leave 60 by 16 cells for text. Column 8 is expected blank
    // beside the frame, so the window covers one column more on its left.
    const Cell cells[] = {
        {9, 3, 0x01, colHelpFrame},  {10, 3, 0x06, colHelpFrame}, {69, 3, 0x06, colHelpFrame},
        {70, 3, 0x02, colHelpFrame}, {9, 4, 0x05, colHelpFrame},  {70, 19, 0x05, colHelpFrame},
        {8, 4, ' ', colNormal},      {8, 19, ' ', colNormal},     {9, 20, 0x03, colHelpFrame},
        {40, 20, 0x06, colHelpFrame}, {70, 20, 0x04, colHelpFrame}, {12, 3, ' ', colHelpText},
        {13, 3, 'H', colHelpText},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(f.charAt(c.x, c.y), c.ch) << c.x << "," << c.y;
        EXPECT_EQ(f.attrAt(c.x, c.y), c.attr) << c.x << "," << c.y;
    }
    EXPECT_EQ(f.textAt(12, 3, 6), " HELP ");
    // Each arrow is a two-byte character and takes two cells: 1 + 2 + 1 + 2 + 1 = 7.
    EXPECT_EQ(f.textAt(60, 20, 7), SJS("<↑/↓>"));
    EXPECT_EQ(f.attrAt(60, 20), colHelpText);
    // The shadow changes attributes only; the characters under it stay.
    const int cols = f.video.columns;
    for (int y = 4; y <= 21; ++y) {
        EXPECT_EQ(f.attrAt(71, y), colShadow) << y;
        EXPECT_EQ(f.charAt(71, y), before[static_cast<size_t>(y * cols + 71)] & 0xFF) << y;
    }
    for (int x = 10; x <= 70; ++x) EXPECT_EQ(f.attrAt(x, 21), colShadow) << x;
    // The shadow is shifted one column right and one row down, so the cells below the lower left
    // corner and beside the upper right corner are not part of it.
    EXPECT_NE(f.attrAt(9, 21), colShadow);
    EXPECT_NE(f.attrAt(71, 3), colShadow);
    // Outside the window nothing changed.
    EXPECT_EQ(f.screen[static_cast<size_t>(2 * cols + 40)], before[static_cast<size_t>(2 * cols + 40)]);
    EXPECT_EQ(f.screen[static_cast<size_t>(10 * cols + 7)], before[static_cast<size_t>(10 * cols + 7)]);
    EXPECT_EQ(f.shown, f.screen);  // what was drawn is visible
}

TEST_F(Help, MatchesTopicNamesOverTheRequestedLength) {
    // The search does not stop at its first hit: "sec" fits topic 1, then topic 2, and 2 stays. A
    // topic added later in a file takes over the requests of an earlier one if its name begins
    // with the same letters.
    const struct {
        std::vector<std::string> topics;
        const char* request;
        const char* counter;
    } cases[] = {
        {{"#main", "#directory"}, "dir", "[ 2/ 2]"},       // "dir" matches "#directory"
        {{"#sector", "#mai"}, "main", "[ 1/ 2]"},          // "#mai" is too short: first topic
        {{"#sector", "#MAIN"}, "main", "[ 2/ 2]"},         // case does not matter
        {{"#dir", "#sector", "#dir"}, "dir", "[ 3/ 3]"},   // the last match wins
        {{"#sector", "#sec/edit"}, "sec", "[ 2/ 2]"},      // so does a prefix request
        {{"#a", "#b"}, "nothere", "[ 1/ 2]"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (const auto& t : c.topics) {
            lines.push_back(t);
            lines.push_back("page of " + t.substr(1));
        }
        file(lines);
        showAndStay(c.request);
        EXPECT_EQ(f.textAt(60, 3, 7), c.counter) << c.request;
    }
}

TEST_F(Help, ShowsAtMostSixteenLinesOfSixtyBytes) {
    std::vector<std::string> lines = {"#long"};
    for (int i = 1; i <= 20; ++i) lines.push_back("line " + std::to_string(i));
    lines.push_back(std::string(70, 'w'));
    file(lines);
    showAndStay("long");
    EXPECT_EQ(row(4), padded("line 1"));
    EXPECT_EQ(row(19), padded("line 16"));
    EXPECT_EQ(f.charAt(70, 4), 0x05);  // the frame is not overwritten

    // The last ten of the 70 bytes are dropped and not wrapped, so "short" stands directly below
    // on row 5.
    file({"#wide", std::string(70, 'w'), "short"});
    showAndStay("wide");
    EXPECT_EQ(row(4), std::string(60, 'w'));
    EXPECT_EQ(f.charAt(70, 4), 0x05);
    EXPECT_EQ(row(5), padded("short"));

    file({"#three", "1", "2", "3"});
    showAndStay("three");
    EXPECT_EQ(row(6), padded("3"));
    for (int y = 7; y <= 19; ++y) EXPECT_EQ(row(y), std::string(60, ' ')) << y;
}

TEST_F(Help, UpAndDownStepThroughTopicsAndStopAtTheEnds) {
    file({"#one", "first", "#two", "second", "#three", "third"});
    // Every case starts from "one" again, because a showing begins at the requested topic and not
    // at the page seen last. Three Downs go from 1 to 2 to 3 and then stay.
    const struct {
        std::vector<uint16_t> keys;
        const char* counter;
        const char* text;
    } cases[] = {
        {{kUp}, "[ 1/ 3]", "first"},                    // Up on the first topic
        {{kDown}, "[ 2/ 3]", "second"},
        {{kDown, kDown, kDown}, "[ 3/ 3]", "third"},    // Down on the last topic
        {{kDown, kDown, kUp}, "[ 2/ 3]", "second"},
        {{0x0418}, "[ 2/ 3]", "second"},                // Ctrl+X is Down
    };
    for (const auto& c : cases) {
        // The queue is empty here in each round, since the throw of the round before came only
        // after its last key was read.
        for (uint16_t k : c.keys) f.pushKey(k, k == 0x0418 ? 0x04 : 0);
        showAndStay("one");
        EXPECT_EQ(f.textAt(60, 3, 7), c.counter);
        EXPECT_EQ(row(4), padded(c.text));
        EXPECT_EQ(row(5), std::string(60, ' '));  // the previous page is blanked
    }
}

TEST_F(Help, AnyOtherKeyClosesAndRestoresTheScreenCellForCell) {
    file({"#main", "text", "#sector", "more"});
    const uint16_t closers[] = {kEsc, kEnter, 'q', 'x', 0x3B00 /* F1 */, 0x8600 /* F12 */};
    for (uint16_t k : closers) {
        auto before = viewtest::fillPattern(f);
        // Another page is drawn first, so the restored cells must come from before the window
        // opened and not from an earlier page.
        f.pushKey(kDown);
        f.pushKey(k);
        // No throw is expected: the closing key must make the call return, and one more read would
        // fail the test.
        viewers::showHelp("main");
        EXPECT_TRUE(f.keys.empty());
        EXPECT_EQ(f.screen, before) << std::hex << k;
        EXPECT_EQ(f.shown, before) << std::hex << k;
    }
}

TEST_F(Help, FileWithoutTopicsShowsAnEmptyPage) {
    // There is no match and no first topic to fall back on, hence 0 of 0, and the loose lines are
    // not shown.
    file({"just text", "and more"});
    showAndStay("main");
    EXPECT_EQ(f.textAt(60, 3, 7), "[ 0/ 0]");
    for (int y = 4; y <= 19; ++y) EXPECT_EQ(row(y), std::string(60, ' '));
}

TEST_F(Help, LongLinesAreReadInPiecesThatCanStartATopic) {
    // A 79-byte piece ends before the '#': the rest of the line is a topic.
    file({"#first", std::string(79, 'a') + "#second", "#third"});
    // The counter proves the split: with one letter more or fewer the '#' would sit inside a
    // piece, leaving two topics and no match.
    showAndStay("second");
    EXPECT_EQ(f.textAt(60, 3, 7), "[ 2/ 3]");
}

// present may also list files that must lose against expected; that is how a case tests the order
// of the search.
struct SearchCase {
    const char* torv;        // the environment variable, or nullptr
    const char* programDir;  // what the platform reports
    std::vector<std::string> present;
    std::string expected;  // the file that opens, "" for none
};

TEST_F(Help, LooksInTheVariableTheProgramDirectoryThenTheDataDirectory) {
    const std::string data = std::string(TORV_DATADIR) + "/torv.hlp";
    const SearchCase cases[] = {
        {"/hlp", "/opt/bin", {"/hlp/torv.hlp", "/opt/bin/torv.hlp", data}, "/hlp/torv.hlp"},
        {"/hlp/", "/opt/bin", {"/hlp/torv.hlp"}, "/hlp/torv.hlp"},
        {"/hlp", "/opt/bin", {"/opt/bin/torv.hlp", data}, "/opt/bin/torv.hlp"},
        {nullptr, "/opt/bin", {"/opt/bin/torv.hlp", data}, "/opt/bin/torv.hlp"},
        {nullptr, "/opt/bin", {data}, data},
        {nullptr, "", {data}, data},
        {nullptr, "/opt/bin", {}, ""},
    };
    for (const auto& c : cases) {
        // The remembered path, the files of the last round and the variable from SetUp could each
        // decide this search, so all three are cleared.
        viewers::forgetHelpFile();
        f.files.clear();
        f.env.erase("TORV");
        // A std::string cannot be assigned from a null pointer, so the unset case relies on the
        // erase above.
        if (c.torv) f.env["TORV"] = c.torv;
        f.programDir = c.programDir;
        // Each file carries its own path as text, so the screen tells which one was opened.
        for (const auto& p : c.present) f.files[p].data = crlf({"#main", "from " + p});
        auto before = viewtest::fillPattern(f);
        if (c.expected.empty()) {
            viewers::showHelp("main");  // returns at once, nothing drawn, no key read
            EXPECT_EQ(f.screen, before);
            continue;
        }
        showAndStay("main");
        // The 5 is the length of "from ". An expected path may have at most 55 bytes to fit the
        // row with it.
        EXPECT_EQ(f.textAt(10, 4, static_cast<int>(c.expected.size()) + 5), "from " + c.expected)
            << (c.torv ? c.torv : "(unset)");
        EXPECT_EQ(viewers::helpFilePath(), c.expected);
    }
}

TEST_F(Help, ThePathIsSettledOnceARun) {
    f.files["/hlp/torv.hlp"].data = crlf({"#main", "first"});
    showAndStay("main");
    EXPECT_EQ(viewers::helpFilePath(), "/hlp/torv.hlp");
    // Another variable later does not move the search; a vanished file makes
    // the key do nothing.
    f.env["TORV"] = "/other";
    f.files["/other/torv.hlp"].data = crlf({"#main", "second"});
    // Both files exist now, so only the remembered path explains why "first" is still shown.
    showAndStay("main");
    EXPECT_EQ(f.textAt(10, 4, 5), "first");
    f.files.erase("/hlp/torv.hlp");
    auto before = viewtest::fillPattern(f);
    viewers::showHelp("main");
    EXPECT_EQ(f.screen, before);
}

// The help file that ships with the program.
class ShippedHelp : public Help {
protected:
    std::vector<uint8_t> shipped;
    void SetUp() override {
        // The base must run first, as it starts the screen. An ASSERT that fails in there returns
        // from the base function only, and control comes back here.
        Help::SetUp();
        // Binary mode keeps the CR LF pairs as they are stored, which the tests below check.
        std::ifstream in(std::string(TORV_SOURCE_DIR) + "/data/torv.hlp", std::ios::binary);
        ASSERT_TRUE(in) << "data/torv.hlp missing";
        shipped.assign(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ShippedHelp, HasEveryTopicWithinTheWindowAndCrLfLineEnds) {
    std::string text(shipped.begin(), shipped.end());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        // For "ab\r\ncd\r\n" end is 2 and at becomes 4, then end is 6 and at becomes 8, the size,
        // which ends the loop.
        size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "line without CR LF at byte " << at;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::vector<std::string> topics;
    int count = 0;
    for (const auto& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos);
        // The rest of a longer line would form a piece of its own and, if it began with '#', a
        // false topic.
        EXPECT_LT(l.size(), 80u) << "lines are read in 79-byte pieces: " << l;
        if (!l.empty() && l[0] == '#') {
            topics.push_back(l.substr(1));
            count = 0;
            continue;
        }
        // Text before the first topic has no page, so the limits of 16 lines and 60 bytes do not
        // apply to it.
        if (topics.empty()) continue;
        ++count;
        EXPECT_LE(count, 16) << "topic " << topics.back();
        EXPECT_LE(l.size(), 60u) << "topic " << topics.back() << ": " << cp932::toUtf8(l);
        EXPECT_EQ(cp932::fromUtf8(cp932::toUtf8(l)), l) << "not code page 932 text";
    }
    const std::vector<std::string> names = {"main", "sector", "sec/edit", "sec/copy",
                                            "fat/view", "fat/edit", "fat/chain", "dir"};
    // The order counts as well: the counters in EveryScreenFindsItsOwnTopic follow from it.
    EXPECT_EQ(topics, names);
}

TEST_F(ShippedHelp, IsTheConvertedSourceText) {
    std::ifstream in(std::string(TORV_SOURCE_DIR) + "/data/torv.hlp.txt", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream source;
    source << in.rdbuf();
    std::string expected;
    std::istringstream lines(source.str());
    // getline takes the LF away and CR LF is put in its place, also after a last source line that
    // has no LF.
    for (std::string l; std::getline(lines, l);) expected += cp932::fromUtf8(l) + "\r\n";
    EXPECT_EQ(std::string(shipped.begin(), shipped.end()), expected) << "run data/make-hlp.py";
}

TEST_F(ShippedHelp, EveryScreenFindsItsOwnTopic) {
    f.files["/hlp/torv.hlp"].data = shipped;
    const struct {
        const char* topic;
        const char* counter;
        const char* first;
    } cases[] = {
        {"main", "[ 1/ 8]", "メインメニュー"},
        {"sector", "[ 2/ 8]", "セクタエディタ（VIEW モード）"},
        {"sec/edit", "[ 3/ 8]", "セクタエディタ（EDIT モード）"},
        {"sec/copy", "[ 4/ 8]", "セクタエディタ（COPY モード）"},
        {"fat/view", "[ 5/ 8]", "FAT エディタ（VIEW モード）"},
        {"fat/edit", "[ 6/ 8]", "FAT エディタ（EDIT モード）"},
        {"fat/chain", "[ 7/ 8]", "FAT エディタ（チェイン作成中）"},
        {"dir", "[ 8/ 8]", "ディレクトリエディタ"},
    };
    for (const auto& c : cases) {
        showAndStay(c.topic);
        EXPECT_EQ(f.textAt(60, 3, 7), c.counter) << c.topic;
        // The length has to be taken after the conversion, because the screen holds one code page
        // 932 byte in each cell and UTF-8 needs more bytes for the same text.
        std::string first = cp932::fromUtf8(c.first);
        EXPECT_EQ(f.textAt(10, 4, static_cast<int>(first.size())), first) << c.topic;
    }
}

}  // namespace

// Message, question, text-entry and line-edit boxes.
#include "screen/boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/fake.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

using namespace screen;

// What the screen looked like when the box first waited with no key left.
std::vector<uint16_t> snapshot;
// Snapshots, then answers with Esc so the box closes.
bool snapAndEscape(plat::FakePlatform& f) {
    // Only the first wait is recorded. A second one gets false and no key, so a box that ignores
    // Esc is not fed for ever. Whoever wants a new picture must clear the snapshot first.
    if (!snapshot.empty()) return false;
    snapshot = f.screen;
    // A key word has the scan code in its high byte and the character in its low byte: 0x01 and
    // 0x1B for Esc.
    f.pushKey(0x011B);
    return true;
}

// at() throws if no box has waited yet and the snapshot is still empty, so a missing picture ends
// the test instead of reading past the vector.
uint8_t snapChar(int x, int y) { return static_cast<uint8_t>(snapshot.at(static_cast<size_t>(y) * 80 + x) & 0xFF); }
uint8_t snapAttr(int x, int y) { return static_cast<uint8_t>(snapshot.at(static_cast<size_t>(y) * 80 + x) >> 8); }
std::string snapText(int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(snapChar(x + i, y));
    return s;
}

// Control characters become the key words of Enter, Esc and Backspace; everything else is pushed
// as a single character. Double-byte characters must go through pushText instead, since they have
// to arrive as one keystroke.
void pushBytes(plat::FakePlatform& f, const std::string& keys) {
    for (char c : keys) {
        auto b = static_cast<uint8_t>(c);
        switch (b) {
        case '\r': f.pushKey(0x1C0D); break;
        case 0x1B: f.pushKey(0x011B); break;
        case 0x08: f.pushKey(0x0E08); break;
        default: f.pushChar(b);
        }
    }
}

// Each test starts on a patterned screen that is also the one shown. A test queues keys and opens
// a box; when the keys run out, the onEmpty hook takes the snapshot and sends Esc. The box is
// therefore examined in the snapshot, and f.screen is examined after it has closed.
class Boxes : public ::testing::Test {
protected:
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    std::vector<uint16_t> before;
    void SetUp() override {
        ASSERT_EQ(startScreen(), StartResult::ok);
        // Neighbouring cells differ in both letter and attribute. One row down the letters move on
        // by two (80 % 26) while the attributes repeat (80 % 5 is 0), so cells put back a row too
        // low or too high show in their letters.
        for (size_t i = 0; i < f.screen.size(); ++i)
            f.screen[i] = static_cast<uint16_t>((0x10 + i % 5) << 8 | ('a' + i % 26));
        before = f.screen;
        f.shown = f.screen;
        snapshot.clear();
        f.onEmpty = snapAndEscape;
    }
    // Both buffers are compared: the cells must be back, and they must also have been refreshed.
    void expectRestored() {
        EXPECT_EQ(f.screen, before) << "the box leaves the screen as it found it";
        EXPECT_EQ(f.shown, f.screen) << "and shows it again";
    }
};

// These two lie on either side of the line break: 30 bytes just fill one line, and 31 need a
// second.
const char* msg30 = "123456789012345678901234567890";
const char* msg31 = "1234567890123456789012345678901";

// x and y are the requested corner; boxX, boxY and h are the place and height the box must really
// get.
struct PlaceCase {
    int x, y;
    const char* message;
    int boxX, boxY, h;
};

TEST_F(Boxes, MessageBoxGeometryAndClamping) {
    // A box is 32 columns wide with a shadow on the right and below. The cases pin x to 1 to 45
    // and y to 1 to 22 - h: msg31 needs h = 5, so a request for (60, 20) ends at (45, 17).
    const PlaceCase cases[] = {
        {23, 10, msg30, 23, 10, 4}, {23, 10, msg31, 23, 10, 5}, {60, 20, msg31, 45, 17, 5},
        {0, 0, "x", 1, 1, 4},       {23, 30, "x", 23, 18, 4},   {46, 5, "", 45, 5, 4},
    };
    for (const auto& c : cases) {
        // Without this the hook would keep the picture of the previous case and send no Esc.
        snapshot.clear();
        f.screen = before;
        // The last argument picks the kind of box: 0 waits for one key, -1 asks yes or no, and a
        // positive number takes typed text of up to that many bytes.
        messageBox(c.x, c.y, c.message, 0);
        ASSERT_FALSE(snapshot.empty());
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(snapChar(c.boxX, c.boxY), frameTopLeft);
        EXPECT_EQ(snapAttr(c.boxX, c.boxY), colBoxMessage);
        EXPECT_EQ(snapChar(c.boxX + 31, c.boxY + c.h - 1), frameBottomRight);
        EXPECT_EQ(snapAttr(c.boxX + 32, c.boxY + c.h), colShadow);
        // The column left of the frame belongs to the box too. The backdrop has different
        // attributes there from case to case (0x12 in column 22, 0x14 in column 44), so one fixed
        // colour can only come from the box. This is also why x never goes below 1.
        EXPECT_EQ(snapAttr(c.boxX - 1, c.boxY), colNormal);
        size_t len = std::strlen(c.message);
        EXPECT_EQ(snapText(c.boxX + 1, c.boxY + 1, static_cast<int>(len < 30 ? len : 30)),
                  std::string(c.message).substr(0, 30));
        if (len > 30) {
            EXPECT_EQ(snapText(c.boxX + 1, c.boxY + 2, static_cast<int>(len - 30)), c.message + 30);
        }
        // The prompt stands in the last row inside the frame, so it moves down with a second
        // message line. Its 11 double-byte characters take 22 cells.
        EXPECT_EQ(snapText(c.boxX + 1, c.boxY + c.h - 2, 22), SJS("何かキーを押して下さい"));
        EXPECT_EQ(snapAttr(c.boxX + 1, c.boxY + c.h - 2), colBoxText);
        EXPECT_EQ(f.screen, before);
    }
}

TEST_F(Boxes, MessageShowsAtMostTwoLines) {
    // The four letters mark the ends of the lines: A and B lie on either side of the first break,
    // C is the last byte shown, and D, byte 60, would fall on the right border.
    std::string m(70, 'm');
    m[29] = 'A';
    m[30] = 'B';
    m[59] = 'C';
    m[60] = 'D';
    messageBox(23, 10, m.c_str(), -1);
    EXPECT_EQ(snapChar(53, 11), 'A');
    EXPECT_EQ(snapChar(24, 12), 'B');
    EXPECT_EQ(snapChar(53, 12), 'C');
    EXPECT_EQ(snapChar(54, 12), frameVertical);
    EXPECT_EQ(snapText(24, 13, 28), "Yes = Y,<RET> / No = N,<ESC>");
    EXPECT_EQ(snapAttr(23, 10), colBoxQuestion);
    expectRestored();
}

struct AnswerCase {
    std::string keys;
    const char* answer;
};

TEST_F(Boxes, YesNoAnswers) {
    // The last case sends x, q, 1 and a blank first: keys that are no answer are skipped and the
    // box goes on waiting.
    const AnswerCase cases[] = {
        {"Y", "y"}, {"y", "y"}, {"\r", "y"}, {"N", "n"}, {"n", "n"}, {"\x1b", "n"}, {"xq1 y", "y"},
    };
    for (const auto& c : cases) {
        pushBytes(f, c.keys);
        EXPECT_STREQ(messageBox(23, 10, "?", -1), c.answer) << c.keys;
        // Drops whatever a box left unread, so that it cannot answer the next case.
        f.keys.clear();
    }
    f.pushKey(0x3B00);  // F1: neither its 0 nor its scan code is an answer
    f.pushKey(0x1579);  // a 'y' key
    EXPECT_STREQ(messageBox(23, 10, "?", -1), "y");
    expectRestored();
}

TEST_F(Boxes, ReportWaitsForOneWholeKey) {
    f.pushKey(0x3B00);  // F1 at the report
    pushBytes(f, "b\r");
    // The report may take F1 as a whole but nothing more. Its scan code 0x3B is also the character
    // ';', so a half-read key could end up as the answer of the drive box.
    EXPECT_STREQ(messageBox(23, 14, "report", 0), "");
    EXPECT_STREQ(messageBox(23, 10, "drive", 1), "b") << "no scan code is left for the next box";
    expectRestored();
}

// n is the length passed to messageBox, and beeps counts the refused keystrokes exactly.
struct EntryCase {
    const char* what;
    int n;
    std::string keys;
    std::string answer;
    int beeps = 0;
};

TEST_F(Boxes, TextEntryAnswers) {
    const std::string kan = SJS("漢");
    // Room is counted in bytes, up to n but at most 24. With n = 3, "00A0F" keeps 00A and beeps
    // for 0 and F. A double byte that does not fit is refused whole with one beep: after 23 bytes
    // 漢 would need 25, while a single y still fits. For n = 1 a double byte is accepted, but only
    // its lead is returned.
    const EntryCase cases[] = {
        {"one letter", 1, "b\r", "b"},
        {"input stops at n with a beep", 1, "abc\r", "a", 2},
        {"a cluster number as wide as its field", 3, "00A0F\r", "00A", 2},
        {"Esc empties", 5, "ab\x1b", ""},
        {"Enter at once", 3, "\r", ""},
        {"Backspace", 5, "ab\bc\r", "ac"},
        {"Backspace at the start", 5, "\b\bx\r", "x"},
        {"double byte", 4, kan + "\r", kan},
        {"Backspace takes one byte", 4, kan + "\b\r", kan.substr(0, 1)},
        {"controls ignored", 4, std::string("a\x01\x7f") + "b\r", "ab"},
        {"at most 24 bytes, the field's width", 25, std::string(30, 'x') + "\r", std::string(24, 'x'), 6},
        {"at most 24 bytes for a longer n too", 64, std::string(25, 'x') + "\r", std::string(24, 'x'), 1},
        {"a double byte with one byte of room beeps", 4, "abc" + kan + "\r", "abc", 1},
        {"and a single byte still fits there", 4, "abc" + kan + "d\r", "abcd", 1},
        {"no half of a double byte at the end", 24, std::string(23, 'x') + kan + "y\r", std::string(23, 'x') + "y", 1},
        {"Backspace makes room again", 2, "abc\bd\r", "ad", 1},
        {"the one-character box takes a double byte, answering its lead", 1, kan + "\r", kan.substr(0, 1)},
        {"and nothing after it", 1, kan + "x\r", kan.substr(0, 1), 1},
    };
    for (const auto& c : cases) {
        f.keys.clear();
        f.out.clear();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            auto b = static_cast<uint8_t>(c.keys[i]);
            // These ranges are the Shift-JIS lead bytes. The lead and the byte after it are pushed
            // together as one keystroke, and the extra step over i keeps the trail from being
            // typed again.
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
                f.pushText(c.keys.substr(i, 2));
                ++i;
            } else {
                pushBytes(f, std::string(1, c.keys[i]));
            }
        }
        EXPECT_EQ(std::string(messageBox(23, 10, "entry", c.n)), c.answer) << c.what;
        EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\a'), c.beeps) << c.what;
    }
    expectRestored();
}

TEST_F(Boxes, TextEntryFieldAndEcho) {
    const std::string kan = SJS("漢");
    f.pushChar('Q');
    f.pushText(kan);
    // No Enter is queued, so the picture shows the field after Q and 漢, before Esc closes the box.
    messageBox(23, 10, "entry", 5);
    // One-line box at (23,10): the interaction row is 12.
    EXPECT_EQ(snapText(24, 12, 6), SJS("入力 :"));
    // The label takes 6 cells from column 24, so the field starts at 30. Q is in 30, 漢 in 31 and
    // 32, and with n = 5 the last cell of the field is 34.
    EXPECT_EQ(snapChar(30, 12), 'Q');
    EXPECT_EQ(snapAttr(30, 12), colFieldText);
    EXPECT_EQ(snapText(31, 12, 2), kan);
    EXPECT_EQ(snapAttr(32, 12), colFieldText);
    EXPECT_EQ(snapChar(33, 12), ' ');
    EXPECT_EQ(snapAttr(34, 12), colField);
    EXPECT_EQ(snapAttr(35, 12), colBoxText) << "the field is n cells wide";
    expectRestored();
}

TEST_F(Boxes, TextEntryFieldStaysInsideTheBox) {
    // The field covers columns 30 to 53; 54 is the box's right border, which
    // neither the field nor a 25th typed byte touches.
    for (int i = 0; i < 30; ++i) f.pushChar('z');
    messageBox(23, 10, "entry", 64);
    EXPECT_EQ(snapText(30, 12, 24), std::string(24, 'z'));
    EXPECT_EQ(snapAttr(53, 12), colFieldText);
    EXPECT_EQ(snapChar(54, 12), frameVertical);
    EXPECT_EQ(snapAttr(54, 12), colBoxQuestion);
    EXPECT_EQ(snapChar(55, 12), static_cast<uint8_t>(before[12 * 80 + 55] & 0xFF)) << "the shadow column keeps its place";
    EXPECT_EQ(snapAttr(55, 12), colShadow);
    // Of the 30 typed bytes 24 fit, and each of the other six beeps.
    EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\a'), 6);
    expectRestored();
}

// ---- editLine ---------------------------------------------------------

enum : uint16_t { kLeft = 0x4B00, kRight = 0x4D00, kIns = 0x5200, kDel = 0x5300, kBs = 0x0E08,
                  // Keys without a character have 0 in the low byte and are told apart by the scan
                  // code in the high one.
                  kEnter = 0x1C0D, kEsc = 0x011B, kF1 = 0x3B00, kAltF1 = 0x6800, kHome = 0x4700 };

// result is 0 when Enter accepts the text and -1 when Esc drops the changes; beeps only says
// whether there was any beep, not how many.
struct EditCase {
    const char* what;
    const char* text;
    int maxLen;
    std::vector<uint16_t> keys;  // words; plain characters as themselves
    int result;
    const char* edited;
    bool beeps;
};

TEST_F(Boxes, LineEditorEditing) {
    // In insert mode a full field pushes its last byte out. After "hello" in 5 cells the cursor
    // stays on the last one, so the blank replaces o and w then replaces the blank, which leaves
    // "hellw". Overwriting behind the text does not lengthen it, so C after AB is lost.
    const EditCase cases[] = {
        {"insert pushes the last byte out", "3F", 2, {'0', kEnter}, 0, "03", false},
        {"insert into a short text", "AC", 5, {kRight, 'B', kEnter}, 0, "ABC", false},
        {"insert at the end grows", "AB", 5, {kRight, kRight, 'C', kEnter}, 0, "ABC", false},
        {"overwrite", "ABC", 5, {kIns, 'x', 'y', kEnter}, 0, "xyC", false},
        {"overwrite at the end is not kept", "AB", 5, {kIns, kRight, kRight, 'C', kEnter}, 0, "AB", false},
        {"full field keeps typing in its last cell", "", 5, {'h', 'e', 'l', 'l', 'o', ' ', 'w', kEnter}, 0, "hellw",
         false},
        {"Del", "ABC", 5, {kDel, kEnter}, 0, "BC", false},
        {"Del at the end does nothing", "AB", 5, {kRight, kRight, kDel, kEnter}, 0, "AB", false},
        {"Backspace", "ABC", 5, {kRight, kRight, kBs, kEnter}, 0, "AC", false},
        {"Backspace at the start beeps", "ABC", 5, {kBs, kEnter}, 0, "ABC", true},
        {"Left at the start beeps", "AB", 5, {kLeft, kEnter}, 0, "AB", true},
        {"Right at the end, not scrolled, is quiet", "AB", 5, {kRight, kRight, kRight, kEnter}, 0, "AB", false},
        {"Esc leaves the text", "ABC", 5, {'x', kDel, kEsc}, -1, "ABC", false},
        {"other keys ignored", "AB", 5, {kF1, kAltF1, kHome, 0x4800, kEnter}, 0, "AB", false},
        {"empty text, Enter", "", 8, {kEnter}, 0, "", false},
        {"text longer than the field is cut", "ABCDEFG", 4, {kEnter}, 0, "ABCD", false},
    };
    for (const auto& c : cases) {
        f.keys.clear();
        f.out.clear();
        for (uint16_t k : c.keys) f.pushKey(k);
        // The line is edited in place, so the buffer must hold maxLen bytes and the terminator,
        // not just the starting text.
        char text[80] = {};
        std::strcpy(text, c.text);
        EXPECT_EQ(editLine(23, 10, "edit", c.maxLen, text), c.result) << c.what;
        EXPECT_STREQ(text, c.edited) << c.what;
        EXPECT_EQ(f.out.find('\a') != std::string::npos, c.beeps) << c.what;
        // Checked for every case, so the box has to clean up after Esc as well as after Enter.
        EXPECT_EQ(f.screen, before) << c.what;
    }
}

// A double-byte character typed at the terminal arrives as one keystroke of
// two bytes; the line editor takes both, or neither where one does not fit.
TEST_F(Boxes, LineEditorTakesTypedDoubleByteCharactersWhole) {
    // 表 is 0x95 0x5C in Shift-JIS; its second byte equals a backslash and must not be treated as
    // one.
    const std::string a = SJS("あ"), hyo = SJS("表"), kan = SJS("漢"), nichi = SJS("日本語");
    struct Case {
        const char* what;
        std::string text;
        int maxLen;
        std::vector<std::string> typed;  // keystrokes: texts, or "\x1d" for Ins, "\x1c" for Right
        std::string edited;
        int beeps;
    } cases[] = {
        {"between single bytes", "", 12, {"x", a, "y.txt"}, "x" + a + "y.txt", 0},
        {"a trail byte 0x5C", "", 64, {"echo ", hyo, a}, "echo " + hyo + a, 0},
        {"a long name", "", 20, {nichi, ".txt"}, nichi + ".txt", 0},
        {"inserted before text", "ab", 8, {kan}, kan + "ab", 0},
        {"overwriting", "abcd", 8, {"\x1d", kan}, kan + "cd", 0},
        {"one byte of room left: refused", "abc", 4, {"\x1c", "\x1c", "\x1c", kan}, "abc", 1},
        {"the last two bytes of the field", "ab", 4, {"\x1c", "\x1c", kan}, "ab" + kan, 0},
    };
    for (const auto& c : cases) {
        f.keys.clear();
        f.out.clear();
        for (const std::string& k : c.typed) {
            // The two control bytes are only marks in this table; they are turned into key words
            // here and are not typed.
            if (k == "\x1d") f.pushKey(kIns);
            else if (k == "\x1c") f.pushKey(kRight);
            else f.pushText(k);
        }
        f.pushKey(kEnter);
        char text[80] = {};
        std::strcpy(text, c.text.c_str());
        EXPECT_EQ(editLine(23, 10, "edit", c.maxLen, text), 0) << c.what;
        EXPECT_EQ(std::string(text), c.edited) << c.what;
        // A refused pair beeps once, since it is one keystroke; two beeps would mean that its
        // bytes had been handled separately.
        EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\a'), c.beeps) << c.what;
    }
    // The field shows both bytes in two cells, the cursor behind them.
    f.keys.clear();
    // An older picture would block a new one, and the checks below would then look at the wrong
    // box.
    snapshot.clear();
    f.pushText("x");
    f.pushText(a);
    f.pushText("y");
    char text[16] = {};
    editLine(23, 10, "edit", 12, text);
    // Twelve cells centred: column 23 + 1 + 9.
    EXPECT_EQ(snapText(33, 12, 4), "x" + a + "y");
    // x is in column 33, both halves of あ in 34 and 35, y in 36. The cursor therefore stands in
    // 37, and neither half may carry its colour.
    EXPECT_EQ(snapAttr(34, 12), colField);
    EXPECT_EQ(snapAttr(35, 12), colField);
    EXPECT_EQ(snapAttr(37, 12), colFieldInsert);
    expectRestored();
}

TEST_F(Boxes, LineEditorFieldAndCursor) {
    char text[8] = "3F";
    f.pushChar('0');
    // The queue ends after the 0, so the picture shows "03" with the cursor on its second cell.
    // The Esc that follows discards the edit, and text still holds "3F".
    editLine(23, 10, "edit", 2, text);
    EXPECT_EQ(snapAttr(23, 10), colBoxEdit);
    EXPECT_EQ(snapText(24, 11, 4), "edit");
    // Two cells centred: column 23 + 15.
    EXPECT_EQ(snapText(38, 12, 2), "03");
    EXPECT_EQ(snapAttr(38, 12), colField);
    EXPECT_EQ(snapAttr(39, 12), colFieldInsert) << "the cursor moved to 1";
    EXPECT_EQ(snapAttr(37, 12), colBoxText);
    EXPECT_EQ(snapAttr(40, 12), colBoxText);
    EXPECT_STREQ(text, "3F") << "Esc keeps the text";
    expectRestored();
}

TEST_F(Boxes, LineEditorOverwriteCursorColour) {
    char text[8] = "AB";
    f.pushKey(kIns);
    editLine(23, 10, "edit", 5, text);
    // Five cells centred in 30 leave 12 on the left, so the field starts at 24 + 12 = 36. The
    // cursor is still at 0 and shows the overwrite colour there.
    EXPECT_EQ(snapAttr(36, 12), colFieldText);
    EXPECT_EQ(snapAttr(37, 12), colField);
}

TEST_F(Boxes, LineEditorScrollsOneByteAtATime) {
    std::string t;
    for (int i = 0; i < 40; ++i) t += static_cast<char>('A' + i % 26);
    char text[64];
    std::strcpy(text, t.c_str());
    for (int i = 0; i < 31; ++i) f.pushKey(kRight);
    editLine(23, 10, "edit", 48, text);
    // Thirty cells from column 24; after 31 steps right the view starts at 2.
    EXPECT_EQ(snapText(24, 12, 30), t.substr(2, 30));
    // The cursor is on byte 31 and the view starts at 2, so it stands in 24 + 31 - 2 = 53, the
    // last visible cell.
    EXPECT_EQ(snapAttr(53, 12), colFieldInsert);
    EXPECT_EQ(snapAttr(52, 12), colField);
    expectRestored();
}

TEST_F(Boxes, LineEditorScrollsBackWithLeftAndBeepsAtTheEndWhenScrolled) {
    std::string t(35, 'x');
    t[0] = 'S';
    char text[64];
    std::strcpy(text, t.c_str());
    for (int i = 0; i < 40; ++i) f.pushKey(kRight);  // 5 beyond the end: beeps
    for (int i = 0; i < 40; ++i) f.pushKey(kLeft);   // back to 0 and 5 beeps more
    editLine(23, 10, "edit", 48, text);
    EXPECT_EQ(snapChar(24, 12), 'S');
    EXPECT_EQ(snapAttr(24, 12), colFieldInsert);
    // The text is 35 bytes long and the cursor may stand behind its last byte, so 35 steps succeed
    // each way and 5 beep. At the right end this holds only for a scrolled line: in
    // LineEditorEditing a short text stays quiet there.
    EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\a'), 10);
}

}  // namespace

namespace {

TEST_F(Boxes, OpenBoxOfAnyHeightClampsDrawsAndCloses) {
    // The height is now given by the caller, and the lower limit follows it: at h = 8 the lowest
    // row for the box is 22 - 8 = 14. A tall box also leaves empty rows below the message.
    const struct { int x, y, h; const char* message; int boxX, boxY; } cases[] = {
        {23, 10, 8, msg30, 23, 10}, {60, 20, 8, msg31, 45, 14}, {0, 0, 6, msg31, 1, 1}, {23, 30, 5, "x", 23, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " h " + std::to_string(c.h));
        f.screen = before;
        f.shown = before;
        Box b;
        ASSERT_TRUE(openBox(b, c.x, c.y, c.h, c.message, colBoxEdit));
        // The box records the place it really got, not the one asked for, because closing has to
        // restore the cells there.
        EXPECT_EQ(b.x, c.boxX);
        EXPECT_EQ(b.y, c.boxY);
        EXPECT_EQ(b.h, c.h);
        EXPECT_EQ(f.charAt(c.boxX, c.boxY), frameTopLeft);
        EXPECT_EQ(f.attrAt(c.boxX, c.boxY), colBoxEdit);
        EXPECT_EQ(f.charAt(c.boxX + 31, c.boxY + c.h - 1), frameBottomRight);
        EXPECT_EQ(f.attrAt(c.boxX + 32, c.boxY + c.h), colShadow);
        const std::string m = c.message;
        EXPECT_EQ(f.textAt(c.boxX + 1, c.boxY + 1, static_cast<int>(std::min<size_t>(m.size(), 30))), m.substr(0, 30));
        EXPECT_EQ(f.attrAt(c.boxX + 1, c.boxY + 1), colBoxText);
        // Only msg31 has a 31st byte, which stands alone in the second row. In the other cases
        // that row must be blank, so the pattern underneath has to be cleared.
        EXPECT_EQ(f.textAt(c.boxX + 1, c.boxY + 2, 2), m.size() > 30 ? m.substr(30, 1) + " " : "  ");
        EXPECT_EQ(f.shown, f.screen) << "the open box is visible";
        closeBox(b);
        expectRestored();
        closeBox(b);  // a second close changes nothing
        expectRestored();
    }
    EXPECT_EQ(messageLineCount(msg30), 1);
    EXPECT_EQ(messageLineCount(msg31), 2);
    // An empty or null message still takes up one line, so a box without text keeps its usual
    // shape.
    EXPECT_EQ(messageLineCount(""), 1);
    EXPECT_EQ(messageLineCount(nullptr), 1);
}

// The line model driven by a script of keys: a typed byte, or one of
// < (Left), > (Right), ~ (Ins), D (Del), B (Backspace).
struct LineCase {
    const char* what;
    // False is the kind editLine uses: typing into a full text pushes the last byte out, and
    // overwriting behind the text is lost. True is a dialog's: a full text refuses the key with a
    // beep, and overwriting at the end appends.
    bool appendAtEnd;
    int limit;
    const char* start;
    const char* keys;
    const char* text;  // the first `length` bytes
    int cursor;
    int beeps;
};

TEST_F(Boxes, LineModelOfBothFieldKinds) {
    // Two scripts traced: "xy" into a full "abc" gives "xab", then "xya", with the cursor on 2.
    // ">D>B" on "abcde" steps to 1, deletes b, steps to 2 in "acde" and removes the c before the
    // cursor, which leaves "ade" and cursor 1.
    const LineCase cases[] = {
        // editLine's field.
        {"insert at 0 pushes the last byte out", false, 2, "3F", "0", "03", 1, 0},
        {"cursor stays on the last byte", false, 3, "ab", ">>>>", "ab", 2, 0},
        {"typing into a full field keeps the length", false, 3, "abc", "xy", "xya", 2, 0},
        {"overwrite at the end is not kept", false, 4, "ab", ">>~z", "ab", 2, 0},
        {"overwrite replaces", false, 4, "abcd", "~xy", "xycd", 2, 0},
        {"Left and Backspace beep at 0", false, 4, "ab", "<B", "ab", 0, 2},
        {"Del and Backspace", false, 5, "abcde", ">D>B", "ade", 1, 0},
        // A dialog's field.
        {"typing appends up to the limit, then beeps", true, 3, "", "abcd", "abc", 3, 1},
        {"insert into a full field is refused", true, 3, "abc", "x", "abc", 0, 1},
        {"overwrite at the end appends", true, 4, "ab", ">>~z", "abz", 3, 0},
        {"overwrite inside replaces", true, 4, "abc", "~x", "xbc", 1, 0},
        {"Right stops behind the last byte", true, 4, "ab", ">>>", "ab", 2, 0},
        {"Del behind the text does nothing", true, 4, "ab", ">>D", "ab", 2, 0},
        {"Backspace at the end", true, 4, "abc", ">>>BB", "a", 1, 0},
        {"Left beeps at 0", true, 4, "ab", "<", "ab", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t bytes[40];
        // The field is blank beyond the text from the start, so the check at the end finds only
        // what the edits left there.
        std::memset(bytes, ' ', sizeof bytes);
        LineText t;
        t.bytes = bytes;
        t.limit = c.limit;
        t.appendAtEnd = c.appendAtEnd;
        t.length = static_cast<int>(std::strlen(c.start));
        std::memcpy(bytes, c.start, static_cast<size_t>(t.length));
        bytes[c.limit] = 0;
        f.out.clear();
        for (const char* k = c.keys; *k; ++k) {
            // Capital D and B are commands, so a script cannot type these two letters; the cases
            // type lower-case letters and digits. Without a ~ the line is in insert mode.
            switch (*k) {
            case '<': lineLeft(t); break;
            case '>': lineRight(t); break;
            case '~': t.insert = !t.insert; break;
            case 'D': lineDelete(t); break;
            case 'B': lineBackspace(t); break;
            default: lineType(t, static_cast<uint8_t>(*k));
            }
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(t.length)), c.text);
        EXPECT_EQ(t.cursor, c.cursor);
        EXPECT_EQ(static_cast<int>(std::count(f.out.begin(), f.out.end(), '\a')), c.beeps);
        // This is required only of editLine's kind of field. "abcde" shortened to "ade" in a field
        // of 5 must have blanks in bytes 3 and 4, not stale letters.
        if (!c.appendAtEnd && std::strpbrk(c.keys, "DB")) {
            // What was deleted leaves blanks behind the text, up to the field's end.
            for (int i = t.length; i < c.limit; ++i) EXPECT_EQ(bytes[i], ' ') << i;
        }
    }
}

}  // namespace

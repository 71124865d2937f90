// The jump dialog and the search-pattern dialog.
#include <gtest/gtest.h>

#include "sector/sector_dialogs.h"
#include "sector/sector_rig.h"

namespace {

using rig::Rig;
namespace key = rig::key;

// Feeds scripted keys to the two dialogs and checks both what they return and what they show. The
// helpers ask and askPattern open a dialog at (23, 10). A script that ends in Enter or Esc gives
// the dialog's own result, while one that runs dry gives -2 and leaves the open dialog on the fake
// screen for inspection. Keys are therefore queued before the helper is called, and tests of the
// display leave out the closing key.
const char* jumpMessage() { return SJ("ジャンプしたいセクタの番号を１０進で入力して下さい"); }

// Runs the jump dialog; returns its result, or -2 when the keys ran out
// while it was open (the screen then shows it).
int64_t ask(Rig& r, int hex, const disk::DriveParams& dp) {
    // With no onEmpty hook, the empty key queue comes back as FakeKeysExhausted, which is caught
    // below.
    r.f.onEmpty = nullptr;
    try {
        return sector::askSectorNumber(23, 10, jumpMessage(), hex, dp);
    } catch (const plat::FakeKeysExhausted&) {
        return -2;
    }
}

// Clusters count from 2, so 2848 is the last of 2847. At one sector each it lies at 33 + 2846 =
// 2879.
disk::DriveParams floppy() {
    disk::DriveParams dp;
    dp.bytesPerSector = 512;
    dp.firstDataSector = 33;
    dp.highestCluster = 2848;
    return dp;
}

TEST(JumpDialog, BoxAndFields) {
    Rig r;
    EXPECT_EQ(ask(r, 0, floppy()), -2);
    EXPECT_EQ(r.f.charAt(23, 10), 0x01);
    EXPECT_EQ(r.attr(23, 10), 0x6A);
    EXPECT_EQ(r.at(24, 11, 30), std::string(jumpMessage()).substr(0, 30));
    // The message is 50 bytes long and breaks after 30, which leaves 20 for the second line.
    EXPECT_EQ(r.at(24, 12, 20), std::string(jumpMessage()).substr(30, 20));
    EXPECT_EQ(r.at(26, 13, 8), "Sector :");
    EXPECT_EQ(r.at(26, 14, 8), "Cluster:");
    EXPECT_EQ(r.attr(26, 13), 0x6F);
    EXPECT_EQ(r.at(34, 13, 10), std::string(10, ' '));
    EXPECT_EQ(r.attr(35, 13), 0xF0);
    EXPECT_EQ(r.attr(34, 13), 0x20);  // the cursor, insert mode
    EXPECT_EQ(r.f.charAt(23, 15), 0x03);  // six rows high
    // Closing puts the screen back.
    Rig c;
    c.sector = 4;
    // The editor has to run before Esc is queued, or it would take the key meant for the dialog.
    c.run();  // the editor's screen under the dialog
    std::vector<uint16_t> before = c.f.screen;
    c.key(key::esc);
    EXPECT_EQ(ask(c, 0, floppy()), -1);
    EXPECT_EQ(c.f.screen, before);
}

// A sector s gives cluster (s - first data sector) / sectors per cluster + 2: 40 gives 7 + 2 = 9,
// and hexadecimal 40 is 64, which gives 33, shown as 21. The other way, cluster 1F is 31, and 29 *
// 4 + 545 = 661. The computed sector is shown in decimal even when typing is hexadecimal, while
// the computed cluster follows the typing.
TEST(JumpDialog, OtherLineFollowsTheTyping) {
    struct Case {
        const char* name;
        int hex;
        int spc;
        int firstData;
        std::vector<uint16_t> keys;
        int y;  // the line that shows the computed number
        std::string shown;
    } cases[] = {
        {"sector 40 lies in cluster 9", 0, 1, 33, {'4', '0'}, 14, "9"},
        {"sector 20 lies before the data", 0, 1, 33, {'2', '0'}, 14, "-"},
        {"hexadecimal: the cluster in hexadecimal", 1, 1, 33, {'4', '0'}, 14, "21"},
        {"cluster 1F is sector 661, in decimal", 1, 4, 545, {key::down, '1', 'f'}, 13, "661"},
        {"cluster 10 in decimal", 0, 4, 545, {key::down, '1', '0'}, 13, "577"},
        {"a cluster below 2 names no sector", 0, 1, 33, {key::down, '1'}, 13, "-"},
    };
    for (const auto& c : cases) {
        Rig r;
        disk::DriveParams dp = floppy();
        // The field holds the highest sector index within a cluster, one less than the sectors per
        // cluster.
        dp.highestSectorInCluster = static_cast<uint8_t>(c.spc - 1);
        dp.firstDataSector = static_cast<uint16_t>(c.firstData);
        for (uint16_t k : c.keys) r.key(k);
        EXPECT_EQ(ask(r, c.hex, dp), -2) << c.name;
        // Padding to the full ten columns also catches digits left over from an earlier keystroke.
        std::string expected = c.shown + std::string(10 - c.shown.size(), ' ');
        EXPECT_EQ(r.at(34, c.y, 10), expected) << c.name;
    }
}

// A character that is no digit in the current base is dropped without a beep, whereas a full field
// or a move past the start beeps. The dialog opens in insert mode: after 1, Left, Left, the 2 goes
// in front and gives 21, with one beep for the second Left. A cluster below 2 gives kNoSuchSector,
// which callers have to tell apart from the -1 of Esc.
TEST(JumpDialog, Results) {
    struct Case {
        const char* name;
        int hex;
        std::vector<uint16_t> keys;
        int64_t result;
        int beeps;
    } cases[] = {
        {"decimal sector", 0, {'4', '0', key::enter}, 40, 0},
        {"empty line is sector 0", 0, {key::enter}, 0, 0},
        {"Esc cancels", 0, {'4', key::esc}, -1, 0},
        {"hexadecimal sector", 1, {'2', 'b', key::enter}, 0x2B, 0},
        {"cluster line gives the cluster's first sector", 1, {key::down, '1', 'F', key::enter}, 661, 0},
        {"letters are refused in decimal", 0, {'1', 'a', 'F', '2', key::enter}, 12, 0},
        {"G is refused in hexadecimal", 1, {'1', 'g', '2', key::enter}, 0x12, 0},
        {"ten characters at most", 0, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', key::enter}, 1234567890, 1},
        {"Left, Left, Backspace", 0, {'1', '2', '3', key::left, key::left, key::bs, key::enter}, 23, 0},
        {"Left at the start beeps", 0, {'1', key::left, key::left, '2', key::enter}, 21, 1},
        {"Backspace at the start beeps", 0, {key::bs, '5', key::enter}, 5, 1},
        {"Del removes under the cursor", 0, {'1', '2', '3', key::left, key::left, key::del, key::enter}, 13, 0},
        {"Ins switches to overwrite", 0, {'1', '2', '3', key::left, key::left, key::left, key::ins, '9', key::enter},
         923, 0},
        {"Right stops at the end", 0, {'1', key::right, key::right, '2', key::enter}, 12, 0},
        {"switching lines empties the field", 0, {'1', '2', key::down, '3', key::up, '4', key::enter}, 4, 0},
        {"Up on the Sector line keeps it", 0, {'1', key::up, '2', key::enter}, 12, 0},
        {"cluster 0 names no sector", 0, {key::down, '0', key::enter}, sector::kNoSuchSector, 0},
        {"Enter on an empty Cluster line", 0, {key::down, key::enter}, sector::kNoSuchSector, 0},
    };
    for (const auto& c : cases) {
        Rig r;
        disk::DriveParams dp = floppy();
        // Four sectors per cluster from 545 on, so cluster 1F again starts at sector 661.
        dp.highestSectorInCluster = 3;
        dp.firstDataSector = 545;
        for (uint16_t k : c.keys) r.key(k);
        EXPECT_EQ(ask(r, c.hex, dp), c.result) << c.name;
        EXPECT_EQ(r.beeps(), c.beeps) << c.name;
    }
}

// The pattern dialog: result and pattern, or -2 when it was left open.
struct PatternRun {
    int result;
    std::string pattern;
};

PatternRun askPattern(Rig& r, const std::string& start) {
    // One byte more than the limit of 30 passed below. The start text is copied in unchecked, so a
    // test must not pass more than 31 bytes.
    uint8_t pattern[31] = {};
    std::memcpy(pattern, start.data(), start.size());
    int length = static_cast<int>(start.size());
    r.f.onEmpty = nullptr;
    int result = -2;
    try {
        result = sector::askSearchPattern(23, 10, 30, pattern, length);
    } catch (const plat::FakeKeysExhausted&) {
    }
    // Built with an explicit length, because a pattern may contain zero bytes.
    return {result, std::string(reinterpret_cast<char*>(pattern), static_cast<size_t>(length))};
}

TEST(PatternDialog, BoxLines) {
    Rig r;
    r.text("XYZ");
    askPattern(r, "ab");
    EXPECT_EQ(r.at(24, 11, 30), SJS("検索文字列を入力してください。"));
    EXPECT_EQ(r.at(24, 12, 8), "String :");
    EXPECT_EQ(r.at(24, 14, 8), "Hex    :");
    EXPECT_EQ(r.f.charAt(23, 17), 0x03);  // eight rows high
    // Typed at the start, in insert mode.
    EXPECT_EQ(r.at(32, 12, 21), "XYZab" + std::string(16, ' '));
    EXPECT_EQ(r.attr(40, 12), 0xF0);
    EXPECT_EQ(r.attr(35, 12), 0x20);  // the cursor after "XYZ"
    // Each byte takes three columns, two digits and a dash, so 21 columns hold seven bytes. Three
    // such lines cover the 21 bytes of the text window.
    EXPECT_EQ(r.at(32, 14, 21), "58-59-5A-61-62-  -  -");
    EXPECT_EQ(r.at(32, 15, 21), "  -  -  -  -  -  -  -");
    EXPECT_EQ(r.at(32, 16, 21), "  -  -  -  -  -  -  -");
}

TEST(PatternDialog, HexEntry) {
    Rig r;
    r.key(key::down);
    r.text("4");
    askPattern(r, "");
    EXPECT_EQ(r.at(32, 14, 3), "4 -");  // the first digit waits for the second
    EXPECT_EQ(r.attr(32, 14), 0x20);
    // On the hexadecimal line the cursor covers both digits of a byte, even when just the first
    // has been typed.
    EXPECT_EQ(r.attr(33, 14), 0x20);
    r.f.keys.clear();
    r.key(key::down);
    r.text("41");
    askPattern(r, "");
    EXPECT_EQ(r.at(32, 12, 1), "A");
    EXPECT_EQ(r.at(32, 14, 3), "41-");
}

// Both lines edit the same bytes at one cursor position, so 41 followed by Up and z gives "Az". A
// lone first digit is not part of the pattern yet; Backspace or a change of line discards it. In
// the middle case the cursor stands at 2: Del removes c, Backspace removes b, and X goes in
// between a and d.
TEST(PatternDialog, Results) {
    struct Case {
        const char* name;
        std::string start;
        std::vector<uint16_t> keys;
        int result;
        std::string pattern;
        int beeps;
    } cases[] = {
        {"text", "", {'a', 'b', 'c', key::enter}, 0, "abc", 0},
        {"Esc keeps the old pattern", "old", {'a', key::esc}, -1, "old", 0},
        {"Enter keeps the start", "old", {key::enter}, 0, "old", 0},
        {"hexadecimal bytes", "", {key::down, '4', '1', '0', '0', 'f', 'F', key::enter}, 0, std::string("A\0\xFF", 3), 0},
        {"Backspace after one digit drops only it", "", {key::down, '4', key::bs, '2', '0', key::enter}, 0, " ", 0},
        {"Up drops a half byte", "", {key::down, '4', key::up, key::down, '4', '2', key::enter}, 0, "B", 0},
        {"G is no digit", "", {key::down, 'g', '3', '1', key::enter}, 0, "1", 0},
        {"hexadecimal then text", "", {key::down, '4', '1', key::up, 'z', key::enter}, 0, "Az", 0},
        {"editing in the middle", "abcd", {key::right, key::right, key::del, key::bs, 'X', key::enter}, 0, "aXd", 0},
        {"overwrite", "abcd", {key::ins, 'X', 'Y', key::enter}, 0, "XYcd", 0},
        {"overwrite at the end appends", "ab", {key::ins, key::right, key::right, 'c', key::enter}, 0, "abc", 0},
        {"Left at the start beeps", "a", {key::left, key::enter}, 0, "a", 1},
        {"Backspace at the start beeps", "a", {key::bs, key::enter}, 0, "a", 1},
    };
    for (const auto& c : cases) {
        Rig r;
        for (uint16_t k : c.keys) r.key(k);
        PatternRun got = askPattern(r, c.start);
        EXPECT_EQ(got.result, c.result) << c.name;
        EXPECT_EQ(got.pattern, c.pattern) << c.name;
        EXPECT_EQ(r.beeps(), c.beeps) << c.name;
    }
}

TEST(PatternDialog, DoubleByteTextAndTheLimit) {
    Rig r;
    r.text(SJS("日本"));
    r.key(key::enter);
    PatternRun got = askPattern(r, "");
    EXPECT_EQ(got.pattern, SJS("日本"));

    // 30 bytes at most; the window shows 21 of them and follows the cursor.
    Rig l;
    std::string many;
    for (int i = 0; i < 32; ++i) many += static_cast<char>('A' + i % 26);
    l.text(many);
    got = askPattern(l, "");
    // 32 characters are typed against a limit of 30, and each of the last two beeps.
    EXPECT_EQ(l.beeps(), 2);
    // Cursor at 30: the window starts at byte 10.
    EXPECT_EQ(l.at(32, 12, 20), many.substr(10, 20));
    // The hexadecimal lines scroll with the text line: both start at byte 10, which is K, 4B.
    EXPECT_EQ(l.at(32, 14, 3), "4B-");  // 'K'
    l.key(key::enter);
    // The first dialog was left without Enter, so the 30 bytes are handed in again as the start
    // text.
    got = askPattern(l, many.substr(0, 30));
    EXPECT_EQ(got.pattern, many.substr(0, 30));

    // A double-byte character that does not fit is refused whole.
    Rig d;
    // 29 bytes plus 2 would make 31. Taking just the first byte would leave half a character at
    // the end of the pattern.
    d.text(std::string(29, 'a') + SJS("日"));
    d.key(key::enter);
    got = askPattern(d, "");
    EXPECT_EQ(got.pattern, std::string(29, 'a'));
}

}  // namespace

#include "screen/keys.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/platform.h"
#include "screen/resize.h"
#include "screen/screen.h"

namespace screen {

// The key table: code, then up to three key words (scan code and shift state
// for extended keys, shift state and character for the others). The first
// row that matches wins; a code of 0 ends the table.
const KeyMapRow KeyMap[] = {
    {keyUp, {0x4800, 0x0405, 0}},
    {keyLeft, {0x4B00, 0x0413, 0}},
    {keyRight, {0x4D00, 0x0404, 0}},
    {keyDown, {0x5000, 0x0418, 0}},
    {keyShiftUp, {0x4801, 0x0505, 0}},
    {keyShiftLeft, {0x4B01, 0x0518, 0}},
    {keyShiftRight, {0x4D01, 0x0513, 0}},
    {keyShiftDown, {0x5001, 0x0504, 0}},
    {keyCtrlUp, {0x8D04, 0, 0}},
    {keyCtrlLeft, {0x7304, 0, 0}},
    {keyCtrlRight, {0x7404, 0, 0}},
    {keyCtrlDown, {0x9104, 0, 0}},
    {keyAltUp, {0x9808, 0, 0}},
    {keyAltLeft, {0x9B08, 0, 0}},
    {keyAltRight, {0x9D08, 0, 0}},
    {keyAltDown, {0xA008, 0, 0}},
    {keyPgDn, {0x5100, 0x0403, 0}},
    {keyPgUp, {0x4900, 0x0412, 0}},
    {keyEnd, {0x4F00, 0x2308, 0}},
    {keyIns, {0x5200, 0x0416, 0}},
    {keyDel, {0x5300, 0x0407, 0}},
    {keyEsc, {0x001B, 0x041B, 0}},
    {keyBackspace, {0x0008, 0x0408, 0}},
    {keyEnter, {0x000D, 0x040D, 0}},
    // Alt+Enter (Esc then Enter) as well: every terminal and multiplexer
    // delivers it, where some turn Shift+Enter into Enter.
    {keyShiftEnter, {0x010D, 0x050D, 0x1C08}},
    {keyHome, {0x4700, 0, 0}},
    {49, {0x3B00, 0, 0}},
    {50, {0x3C00, 0, 0}},
    {51, {0x3D00, 0, 0}},
    {52, {0x3E00, 0, 0}},
    {53, {0x3F00, 0, 0}},
    {54, {0x4000, 0, 0}},
    {55, {0x4100, 0, 0}},
    {56, {0x4200, 0, 0}},
    {57, {0x4300, 0, 0}},
    {58, {0x4400, 0, 0}},
    {59, {0x8500, 0, 0}},
    {60, {0x8600, 0, 0}},
    {65, {0x5401, 0, 0}},
    {66, {0x5501, 0, 0}},
    {67, {0x5601, 0, 0}},
    {68, {0x5701, 0, 0}},
    {69, {0x5801, 0, 0}},
    {70, {0x5901, 0, 0}},
    {71, {0x5A01, 0, 0}},
    {72, {0x5B01, 0, 0}},
    {73, {0x5C01, 0, 0}},
    {74, {0x5D01, 0, 0}},
    {75, {0x8701, 0, 0}},
    {76, {0x8801, 0, 0}},
    {81, {0x5E04, 0, 0}},
    {82, {0x5F04, 0, 0}},
    {83, {0x6004, 0, 0}},
    {84, {0x6104, 0, 0}},
    {85, {0x6204, 0, 0}},
    {86, {0x6304, 0, 0}},
    {87, {0x6404, 0, 0}},
    {88, {0x6504, 0, 0}},
    {89, {0x6604, 0, 0}},
    {90, {0x6704, 0, 0}},
    {91, {0x8904, 0, 0}},
    {92, {0x8A04, 0, 0}},
    {0, {0, 0, 0}},
};

namespace {

// The machine's next key word; a change of the screen's size met on the way
// is taken (the screens drawn again) and the wait goes on.
uint16_t nextKeyWord() {
    for (;;) {
        const uint16_t key = plat::readKey();
        if (key != plat::kResizeWord) return key;
        takeResize();
    }
}

}  // namespace

bool keyAvailable() {
    while (plat::keyAvailable()) {
        if (!takeResize()) return true;
    }
    return false;
}

uint16_t readKeyFlush() {
    uint16_t key = nextKeyWord();
    // Only the rest of this keystroke goes: keys typed ahead stay queued.
    plat::dropRestOfKeystroke();
    return key;
}

// Masks out bits 4 and 5 only; bits 6 and 7 still pass and are removed by normaliseShift.
uint8_t getShiftState() { return static_cast<uint8_t>(plat::shiftState() & ~0x30); }

uint8_t normaliseShift(uint8_t shift) {
    shift &= 0x0F;
    // Either Shift key, or both, becomes bit 0, the form the KeyMap words use: 0x06 gives 0x04 + 1
    // = 0x05.
    if (shift & 0x03) shift = static_cast<uint8_t>((shift & 0x0C) + 1);
    return shift;
}

uint8_t translateKeyWord(uint16_t word) {
    for (const KeyMapRow* row = KeyMap; row->code != 0; ++row) {
        for (uint16_t m : row->match) {
            // Zero fills the unused places of a row. Without the skip, a word of 0 would match the
            // padding of the first row and come back as keyUp.
            if (m != 0 && m == word) return row->code;
        }
    }
    return 0;
}

namespace {

KeyRead translate(uint16_t key, uint8_t shift, uint8_t& ch) {
    auto c = static_cast<uint8_t>(key & 0xFF);
    uint16_t word = (c == 0x00 || c == 0xE0 || c == 0xF0) ? static_cast<uint16_t>((key & 0xFF00) + shift)
                                                          : static_cast<uint16_t>(shift << 8 | c);
    uint8_t code = translateKeyWord(word);
    if (code != 0) {
        ch = code;
        return codeKey;
    }
    ch = c;
    return characterKey;
}

}  // namespace

KeyRead readKey(uint8_t& ch, bool noWait) {
    ch = 0;
    if (keyAvailable()) {
        uint8_t shift = normaliseShift(getShiftState());
        uint16_t key = readKeyFlush();
        if (key == 0) return noKey;
        return translate(key, shift, ch);
    }
    if (noWait) return noKey;
    // Nothing waiting: block in the machine's reader rather than spin. The
    // shift state is then the one of the key just read.
    uint16_t key = nextKeyWord();
    uint8_t shift = normaliseShift(getShiftState());
    plat::dropRestOfKeystroke();
    if (key == 0) return noKey;
    return translate(key, shift, ch);
}

KeyRead readTextKey(uint8_t& ch, uint8_t& trail, bool noWait) {
    ch = 0;
    trail = 0;
    uint8_t shift = 0;
    uint16_t key = 0;
    if (keyAvailable()) {
        shift = normaliseShift(getShiftState());
        key = nextKeyWord();
    } else {
        if (noWait) return noKey;
        key = nextKeyWord();
        shift = normaliseShift(getShiftState());
    }
    auto c = static_cast<uint8_t>(key & 0xFF);
    auto scan = static_cast<uint16_t>(key & 0xFF00);
    bool extended = c == 0x00 || c == 0xF0 || (c == 0xE0 && scan != 0);
    uint16_t word = extended ? static_cast<uint16_t>(scan + shift) : static_cast<uint16_t>(shift * 256 + c);
    if (uint8_t code = translateKeyWord(word)) {
        plat::dropRestOfKeystroke();
        ch = code;
        return codeKey;
    }
    ch = c;
    if (!extended && cp932::isLeadByte(c) && plat::keyAvailable()) {
        const uint16_t next = plat::readKey();
        if (next != plat::kResizeWord) trail = static_cast<uint8_t>(next & 0xFF);
    }
    plat::dropRestOfKeystroke();
    return characterKey;
}

namespace {
int pendingScan = -1;  // scan code of an extended key, delivered on the next read
}

uint8_t readCharNoEcho() {
    if (pendingScan >= 0) {
        auto s = static_cast<uint8_t>(pendingScan);
        pendingScan = -1;
        return s;
    }
    uint16_t key = nextKeyWord();
    auto c = static_cast<uint8_t>(key & 0xFF);
    auto scan = static_cast<uint8_t>(key >> 8);
    // Extended keys come as 0 and then their scan code. 0xE0 with a scan code
    // is a key of the enhanced keyboard; 0xE0 on its own is a typed byte.
    if (c == 0x00 || (c == 0xE0 && scan != 0)) {
        pendingScan = scan;
        return 0;
    }
    return c;
}

void discardPendingScan() { pendingScan = -1; }

// ---- Key bar, titles, panels -------------------------------------------

void drawKeyBar(const char* const labels[12]) {
    int y = originY + usableRows - 1;
    for (int i = 0; i < 12; ++i) {
        // Five-cell labels stand six columns apart, with three more columns after each group of
        // four: F1 starts at 2, F4 at 20, F5 at 29 and F12 at 74, ending at 78.
        int x = originX + 2 + 6 * i + 3 * (i / 4);
        // Starts as spaces so that a short or missing label wipes out the previous one; a null
        // table blanks the whole bar.
        char shown[6] = {' ', ' ', ' ', ' ', ' ', 0};
        const char* label = labels ? labels[i] : nullptr;
        for (int k = 0; label && k < 5 && label[k]; ++k) shown[k] = label[k];
        putText(x, y, shown, colKeyLabel);
        for (int k = 0; k < 5; ++k) {
            // Only the first capital of a label is recoloured; setAttrRun keeps the character
            // putText has just written.
            if (shown[k] >= 'A' && shown[k] <= 'Z') {
                setAttrRun(x + k, y, colKeyLetter, 1);
                break;
            }
        }
    }
}

void drawTitle(const char* text) { putText(originX + 29, originY, text, colTitle); }
void drawBanner(const char* text) { putText(originX + 33, originY + 1, text, colBanner); }
void drawLeftPanelTitle(const char* text) { putText(originX + 24, originY + 3, text, colPanelTitle); }
void drawRightPanelTitle(const char* text) { putText(originX + 62, originY + 3, text, colPanelTitle); }

namespace {
void blankRun(int x, int y, int n) {
    char run[81];
    // Leaves run[80] for the terminator.
    if (n > 80) n = 80;
    std::memset(run, ' ', static_cast<size_t>(n));
    run[n] = 0;
    putText(x, y, run, colNormal);
}
}  // namespace

void clearTopBox() {
    for (int y = 1; y <= 2; ++y) blankRun(originX + 1, originY + y, 78);
}

void clearLeftPanel() {
    // Stays inside the frame: its vertical lines at columns 0 and 53, the divider on row 3 and the
    // bottom line on row usableRows - 2 are left alone.
    for (int y = 4; y <= usableRows - 3; ++y) blankRun(originX + 1, originY + y, 52);
}

void clearRightPanel() {
    // Columns 54 to 78, between the frame lines at 53 and 79.
    for (int y = 4; y <= usableRows - 3; ++y) blankRun(originX + 54, originY + y, 25);
}

}  // namespace screen

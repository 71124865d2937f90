// The jump dialog (sector or cluster number) and the search-pattern dialog.
#include "sector/sector_dialogs.h"

#include <algorithm>
#include <cstring>

#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"

namespace sector {

using namespace screen;

namespace {

// Changes ASCII letters only. isHexDigit knows just the capitals, so typed characters pass through
// here first.
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
bool isHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The zero-filled copy gives hexToLong a terminated string. In decimal an empty line counts as 0,
// and ten digits can exceed 32 bits, hence the 64-bit result.
int64_t numberOf(const LineText& t, bool hex) {
    char text[kPatternLimit + 2] = {};
    std::memcpy(text, t.bytes, static_cast<size_t>(t.length));
    if (hex) return hexToLong(text);
    int64_t v = 0;
    for (int i = 0; i < t.length; ++i) v = v * 10 + (t.bytes[i] - '0');
    return v;
}

// Blanks the whole field before writing, so a shorter number leaves no digits of a longer one
// behind. width must stay below the size of cells, which also holds the final zero.
void drawField(int x, int y, const char* text, int width) {
    char cells[kPatternLimit + 2];
    std::memset(cells, ' ', static_cast<size_t>(width));
    cells[width] = 0;
    putAt(x, y, cells, colField);
    if (text && *text) putAt(x, y, text, colField);
}

}  // namespace

// Lets the user type on one line and shows the converted number on the other. Returns -1 on Esc or
// when the box cannot open, otherwise the typed sector or the first sector of the typed cluster,
// or kNoSuchSector when the Cluster line names none. The result is not checked against the end of
// the volume here.
int64_t askSectorNumber(int column, int row, const char* message, int hexadecimal, const disk::DriveParams& dp) {
    const bool hex = hexadecimal != 0;
    Box box;
    if (!openBox(box, column, row, messageLineCount(message) + 4, message, colBoxEdit)) return -1;
    // The fields follow the position and height the box reports, not the ones requested.
    column = box.x;
    row = box.y;
    const int h = box.h;
    const int fieldX = column + 11;
    const int rowOf[2] = {row + h - 3, row + h - 2};
    putAt(column + 3, rowOf[0], "Sector :", colBoxText);
    putAt(column + 3, rowOf[1], "Cluster:", colBoxText);

    uint8_t bytes[kNumberField + 2] = {};
    LineText text;
    text.bytes = bytes;
    text.limit = kNumberField;
    text.appendAtEnd = true;
    int editing = 0;  // 0 the Sector line, 1 the Cluster line
    // Text of the line not being edited, kept so that a resize can draw it again.
    char other[24] = {};
    // The Cluster line's answer, brought up to date at each change so that Enter can return it
    // directly.
    int64_t computed = kNoSuchSector;
    const uint32_t spc = disk::sectorsPerCluster(dp);

    drawField(fieldX, rowOf[0], nullptr, kNumberField);
    drawField(fieldX, rowOf[1], nullptr, kNumberField);
    auto draw = [&] {
        char shown[kNumberField + 1] = {};
        std::memcpy(shown, text.bytes, static_cast<size_t>(text.length));
        drawField(fieldX, rowOf[editing], shown, kNumberField);
        // A cursor standing after the tenth character would fall outside the field, so it is shown
        // on the last cell.
        int cell = std::min(text.cursor, kNumberField - 1);
        setAttrRun(originX + fieldX + cell, originY + rowOf[editing], lineCursorColour(text), 1);
    };
    // Reopened over the screen drawn at a new size, both lines as they were.
    RedrawOnResize reopen([&] {
        reopenBox(box);
        putAt(column + 3, rowOf[0], "Sector :", colBoxText);
        putAt(column + 3, rowOf[1], "Cluster:", colBoxText);
        drawField(fieldX, rowOf[0], nullptr, kNumberField);
        drawField(fieldX, rowOf[1], nullptr, kNumberField);
        if (other[0]) drawField(fieldX, rowOf[1 - editing], other, kNumberField);
        draw();
    });
    for (;;) {
        draw();
        refreshBox(box);

        uint8_t ch = 0, trail = 0;
        const KeyRead got = readTextKey(ch, trail, false);
        bool changed = false;
        if (got == characterKey) {
            uint8_t c = hex ? upper(ch) : ch;
            bool allowed = (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F');
            // A negative result means the character was not taken, so the other line needs no new
            // conversion.
            if (allowed) changed = lineType(text, c) >= 0;
        } else if (got == codeKey) {
            switch (ch) {
            case keyUp:
            case keyDown: {
                int want = ch == keyUp ? 0 : 1;
                // Changing lines starts with an empty entry; the key for the line already being
                // edited leaves its text alone.
                if (want != editing) {
                    editing = want;
                    text.length = 0;
                    text.cursor = 0;
                    changed = true;
                }
                break;
            }
            case keyLeft: lineLeft(text); break;
            case keyRight: lineRight(text); break;
            case keyIns: text.insert = !text.insert; break;
            case keyDel:
                lineDelete(text);
                changed = true;
                break;
            case keyBackspace:
                lineBackspace(text);
                changed = true;
                break;
            case keyEsc: closeBox(box); return -1;
            case keyEnter:
                closeBox(box);
                return editing == 0 ? numberOf(text, hex) : computed;
            default: break;
            }
        }
        // Cursor moves and the insert toggle only need the redraw at the top of the loop.
        if (!changed) continue;
        int64_t value = numberOf(text, hex);
        int n = 0;
        if (editing == 0) {
            // Sectors before the data area belong to no cluster and show a dash.
            if (value < dp.firstDataSector) {
                other[n++] = '-';
            } else {
                // With firstDataSector 100 and 4 sectors per cluster, sector 109 gives 9 / 4 + 2 =
                // cluster 4. The way back gives the cluster's first sector: (4 - 2) * 4 + 100 =
                // 108.
                int64_t k = (value - dp.firstDataSector) / spc + 2;
                n = hex ? formatHexShort(static_cast<uint64_t>(k), other) : formatDecimal(static_cast<uint64_t>(k), other);
            }
            other[n] = 0;
            drawField(fieldX, rowOf[1], other, kNumberField);
        } else if (text.length > 0) {
            // Clusters start at 2: a smaller number names no sector.
            computed = value >= 2 ? (value - 2) * spc + dp.firstDataSector : kNoSuchSector;
            if (computed == kNoSuchSector)
                other[n++] = '-';
            else
                n = formatDecimal(static_cast<uint64_t>(computed), other);
            other[n] = 0;
            drawField(fieldX, rowOf[0], other, kNumberField);
        } else {
            computed = kNoSuchSector;
            drawField(fieldX, rowOf[0], nullptr, kNumberField);
        }
    }
}

// Edits one byte string shown both as characters and as hexadecimal. pattern and length supply the
// starting text and are replaced only on Enter, which returns 0 even for an empty pattern; Esc or
// a box that cannot open returns -1 and leaves both as they were. pattern needs room for limit + 1
// bytes.
int askSearchPattern(int column, int row, int limit, uint8_t* pattern, int& length) {
    // Keeps the text within the local buffer whatever limit the caller passes.
    limit = std::clamp(limit, 1, kPatternLimit);
    Box box;
    if (!openBox(box, column, row, 8, SJ("検索文字列を入力してください。"), colBoxEdit)) return -1;
    column = box.x;
    row = box.y;
    putAt(column + 1, row + 2, "String :", colBoxText);
    putAt(column + 1, row + 4, "Hex    :", colBoxText);

    uint8_t bytes[kPatternLimit + 2] = {};
    LineText text;
    text.bytes = bytes;
    text.appendAtEnd = true;
    text.limit = limit;
    text.length = std::clamp(length, 0, limit);
    std::memcpy(bytes, pattern, static_cast<size_t>(text.length));
    // At most 21 bytes are visible, which fills three hexadecimal rows of seven.
    const int width = std::min(limit, 21);
    const int fieldX = column + 9;
    // Index of the first pattern byte on show, shared by both views.
    int window = 0;
    bool hexEntry = false;
    int half = -1;  // first digit of a byte being typed in hexadecimal

    auto draw = [&] {
        if (text.cursor < window) window = text.cursor;
        // Scrolls just far enough: with width 21, cursor 25 sets window to 5 and lands on the last
        // cell.
        if (text.cursor > window + width - 1) window = text.cursor - width + 1;

        char cells[24];
        std::memset(cells, ' ', 21);
        cells[21] = 0;
        putAt(fieldX, row + 2, cells, colField);
        int shown = std::min(text.length - window, width);
        for (int k = 0; k < shown; ++k) {
            uint8_t b = text.bytes[window + k];
            // putAt stops at a zero byte, so one inside the pattern is shown as a space to keep
            // the rest visible.
            cells[k] = b == 0 ? ' ' : static_cast<char>(b);
        }
        cells[width] = 0;
        putAt(fieldX, row + 2, cells, colField);
        for (int k = 0; k < 21; ++k) {
            char cell[4] = {' ', ' ', '-', 0};
            if (k < shown) byteToHex(text.bytes[window + k], cell), cell[2] = '-';
            // Seven bytes a row, three columns each: k 9 goes to the second row, six columns in.
            putAt(fieldX + 3 * (k % 7), row + 4 + k / 7, cell, colField);
        }
        const int k = text.cursor - window;
        const int cellX = fieldX + 3 * (k % 7), cellY = row + 4 + k / 7;
        // A lone first digit is drawn over the byte at the cursor; the pattern itself does not
        // change until the second digit comes.
        if (half >= 0) {
            char digit[3] = {"0123456789ABCDEF"[half], ' ', 0};
            putAt(cellX, cellY, digit, colField);
        }
        if (hexEntry)
            setAttrRun(originX + cellX, originY + cellY, lineCursorColour(text), 2);
        else
            setAttrRun(originX + fieldX + k, originY + row + 2, lineCursorColour(text), 1);
    };
    // Reopened over the screen drawn at a new size, the pattern as typed.
    RedrawOnResize reopen([&] {
        reopenBox(box);
        putAt(column + 1, row + 2, "String :", colBoxText);
        putAt(column + 1, row + 4, "Hex    :", colBoxText);
        draw();
    });
    for (;;) {
        draw();
        refreshBox(box);

        uint8_t ch = 0, trail = 0;
        const KeyRead got = readTextKey(ch, trail, false);
        if (got == characterKey) {
            if (!hexEntry) {
                // When inserting, a two-byte character must fit whole: at length 29 of 30 it is
                // refused, since its first byte alone would be half a character.
                if (trail && text.insert && text.length + 2 > limit) {
                    beep();
                    continue;
                }
                // The trail byte is typed only if the lead byte was taken.
                if (lineType(text, ch) >= 0 && trail) lineType(text, trail);
                continue;
            }
            uint8_t c = upper(ch);
            if (!isHexDigit(c)) continue;
            int v = c <= '9' ? c - '0' : c - 'A' + 10;
            if (half < 0) {
                half = v;
            } else {
                // Two digits make one byte: '4' waits in half, then 'A' completes the pair and
                // 0x4A is typed like a character.
                char pair[3] = {"0123456789ABCDEF"[half], static_cast<char>(c), 0};
                half = -1;
                lineType(text, hexPairToByte(pair));
            }
            continue;
        }
        if (got != 2) continue;
        // Backspace takes back only the waiting digit here; the bytes already in the pattern stay.
        if (ch == keyBackspace && half >= 0) {
            half = -1;
            continue;
        }
        // Other code keys drop a waiting digit and then act, so Enter never stores half a byte.
        half = -1;
        switch (ch) {
        // Up and Down choose which view takes the typing. The bytes are common to both, so nothing
        // is cleared.
        case keyUp: hexEntry = false; break;
        case keyDown: hexEntry = true; break;
        case keyLeft: lineLeft(text); break;
        case keyRight: lineRight(text); break;
        case keyIns: text.insert = !text.insert; break;
        case keyDel: lineDelete(text); break;
        case keyBackspace: lineBackspace(text); break;
        case keyEsc: closeBox(box); return -1;
        case keyEnter:
            closeBox(box);
            std::memcpy(pattern, text.bytes, static_cast<size_t>(text.length));
            // The closing zero is not counted in length; the pattern may hold zero bytes of its
            // own, typed as 00.
            pattern[text.length] = 0;
            length = text.length;
            return 0;
        default: break;
        }
    }
}

}  // namespace sector

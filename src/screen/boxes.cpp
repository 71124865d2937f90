#include "screen/boxes.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/cp932.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "screen/window.h"

namespace screen {

namespace {

constexpr int kAnswerMax = 25;
char answerBuffer[kAnswerMax + 1];

// An open box: its clamped place, its message lines and the saved area.
struct Box {
    int x = 0, y = 0, h = 0;
    char line1[31] = {};
    char line2[31] = {};
    std::unique_ptr<uint8_t[]> saved;
};

// Splits the message into lines of 30 bytes and clamps the position.
void layout(Box& b, int x, int y, const char* message) {
    size_t len = message ? std::strlen(message) : 0;
    size_t n1 = len < 30 ? len : 30;
    if (n1) std::memcpy(b.line1, message, n1);
    b.line1[n1] = 0;
    size_t n2 = 0;
    if (len > 30) {
        n2 = len - 30 < 30 ? len - 30 : 30;
        std::memcpy(b.line2, message + 30, n2);
    }
    b.line2[n2] = 0;
    b.h = len > 30 ? 5 : 4;
    if (x < 1) x = 1;
    if (y < 1) y = 1;
    if (x > 45) x = 45;
    if (y > 22 - b.h) y = 22 - b.h;
    b.x = x;
    b.y = y;
}

// Saves the area the box touches and draws it. False (nothing shown) when
// the save buffer cannot be had.
bool open(Box& b, uint8_t frameColour) {
    int ax = b.x + originX, ay = b.y + originY;
    size_t size = savedRectSize(ax - 1, ay, ax + 32, ay + b.h) + 1;
    b.saved.reset(new (std::nothrow) uint8_t[size]);
    if (!b.saved) return false;
    saveRect(ax - 1, ay, ax + 32, ay + b.h, b.saved.get());
    drawBoxFrame(b.x, b.y, b.h, frameColour);
    putText(ax + 1, ay + 1, b.line1, colBoxText);
    if (b.line2[0]) putText(ax + 1, ay + 2, b.line2, colBoxText);
    refreshRows(ay, ay + b.h);
    return true;
}

void close(Box& b) {
    int ay = b.y + originY;
    restoreRect(b.saved.get());
    b.saved.reset();
    refreshRows(ay, ay + b.h);
}

int interactionRow(const Box& b) { return b.y + originY + b.h - 2; }

// One whole key without echo: an extended key's scan code is consumed too.
uint8_t readWholeChar() {
    uint8_t c = readCharNoEcho();
    if (c == 0) readCharNoEcho();
    return c;
}

}  // namespace

const char* messageBox(int x, int y, const char* message, int mode) {
    answerBuffer[0] = 0;
    Box b;
    layout(b, x, y, message);
    if (!open(b, mode == 0 ? colBoxMessage : colBoxQuestion)) return answerBuffer;
    int ax = b.x + originX, row = interactionRow(b);

    if (mode < 0) {
        putText(ax + 1, row, "Yes = Y,<RET> / No = N,<ESC>", colBoxText);
        refreshRows(row, row);
        for (;;) {
            uint8_t c = readCharNoEcho();
            if (c == 0) {  // an extended key: drop its scan code too
                readCharNoEcho();
                continue;
            }
            if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
            if (c == 0x0D) c = 'y';
            if (c == 0x1B) c = 'n';
            if (c == 'y' || c == 'n') {
                answerBuffer[0] = static_cast<char>(c);
                answerBuffer[1] = 0;
                break;
            }
        }
    } else if (mode == 0) {
        putText(ax + 1, row, SJ("何かキーを押して下さい"), colBoxText);
        refreshRows(row, row);
        readWholeChar();
    } else {
        putText(ax + 1, row, SJ("入力 :"), colBoxText);
        // The field never reaches past the box (the answer holds 25 bytes).
        fillCells(ax + 7, row, ' ', colField, mode < kAnswerMax ? mode : kAnswerMax);
        int i = 0;
        bool cancelled = false;
        for (;;) {
            refreshRows(row, row);
            uint8_t c = readCharNoEcho();
            if (c == 0) {  // extended keys are not text
                readCharNoEcho();
                continue;
            }
            if (c == 0x0D) break;
            if (c == 0x1B) {
                cancelled = true;
                break;
            }
            if (c == 0x08) {
                if (i > 0) {
                    --i;
                    fillCells(ax + 7 + i, row, ' ', colField, 1);
                }
            } else if (c >= 0x20 && c <= 0x7E) {
                // The answer holds 25 bytes; further keys are ignored.
                if (i < kAnswerMax) {
                    answerBuffer[i] = static_cast<char>(c);
                    fillCells(ax + 7 + i, row, c, colFieldText, 1);
                    ++i;
                }
            } else if (cp932::isLeadByte(c)) {
                uint8_t trail = readCharNoEcho();
                if (trail == 0) {
                    readCharNoEcho();
                    continue;
                }
                if (i + 2 <= kAnswerMax) {
                    answerBuffer[i] = static_cast<char>(c);
                    answerBuffer[i + 1] = static_cast<char>(trail);
                    fillCells(ax + 7 + i, row, c, colFieldText, 1);
                    fillCells(ax + 8 + i, row, trail, colFieldText, 1);
                    i += 2;
                }
            }
        }
        if (cancelled) {
            answerBuffer[0] = 0;
        } else {
            answerBuffer[i] = 0;
            if (i > mode) answerBuffer[mode] = 0;
        }
    }
    close(b);
    return answerBuffer;
}

int editLine(int x, int y, const char* message, int maxLen, char* text) {
    if (!text || maxLen < 0) return -1;
    std::unique_ptr<char[]> work(new (std::nothrow) char[static_cast<size_t>(maxLen) + 2]);
    if (!work) return -1;
    int len = static_cast<int>(std::strlen(text));
    if (len > maxLen) len = maxLen;  // a longer text is cut to the field
    std::memset(work.get(), ' ', static_cast<size_t>(maxLen) + 1);
    std::memcpy(work.get(), text, static_cast<size_t>(len));
    work[maxLen] = 0;
    int w = maxLen < 30 ? maxLen : 30;

    Box b;
    layout(b, x, y, message);
    if (!open(b, colBoxEdit)) return -1;
    int row = interactionRow(b);
    int fx = b.x + originX + 1 + (30 - w) / 2;

    int scroll = 0, cursor = 0;
    bool insert = true;
    for (;;) {
        if (cursor > len) len = cursor;
        fillCells(fx, row, ' ', colField, w);
        for (int k = 0; k < w; ++k) {
            char one[2] = {work[scroll + k], 0};
            if (one[0] == 0) break;
            putText(fx + k, row, one, colField);
        }
        setAttrRun(fx + cursor - scroll, row, insert ? colFieldInsert : colFieldText, 1);
        refreshRows(b.y + originY, b.y + originY + b.h);

        uint8_t ch = 0;
        int r = readKey(ch, false);
        int code = 0;
        if (r == 1) {
            // An extended key the table does not know gives no character.
            if (ch == 0) continue;
            if (insert) {
                if (cursor < len) std::memmove(&work[cursor + 1], &work[cursor], static_cast<size_t>(maxLen - cursor));
                work[cursor] = static_cast<char>(ch);
                if (len < maxLen) ++len;
            } else {
                work[cursor] = static_cast<char>(ch);
            }
            work[maxLen] = 0;
            code = keyRight;
        } else if (r == 2) {
            code = ch;
        }
        switch (code) {
        case keyLeft:
            if (cursor > 0) --cursor;
            else beep();
            if (cursor < scroll) scroll = cursor;
            break;
        case keyRight:
            if (cursor < maxLen - 1 && cursor < len) ++cursor;
            else if (scroll > 0) beep();
            if (scroll + w == cursor) ++scroll;
            break;
        case keyIns:
            insert = !insert;
            break;
        case keyDel:
            if (len > 0 && cursor < len) {
                std::memmove(&work[cursor], &work[cursor + 1], static_cast<size_t>(len - 1 - cursor));
                work[len - 1] = ' ';
                --len;
            }
            break;
        case keyBackspace:
            if (cursor > 0) {
                std::memmove(&work[cursor - 1], &work[cursor], static_cast<size_t>(len - cursor));
                work[len - 1] = ' ';
                --cursor;
                --len;
                if (cursor < scroll) scroll = cursor;
            } else {
                beep();
            }
            break;
        case keyEsc:
            close(b);
            return -1;
        case keyEnter:
            work[len] = 0;
            std::memcpy(text, work.get(), static_cast<size_t>(len) + 1);
            close(b);
            return 0;
        default:
            break;
        }
    }
}

}  // namespace screen

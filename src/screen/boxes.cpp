#include "screen/boxes.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/cp932.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "screen/window.h"

namespace screen {

namespace {

constexpr int kAnswerMax = 25;
char answerBuffer[kAnswerMax + 1];
// The widest text-entry field: columns x + 7 to x + 30, inside the box's
// right border.
constexpr int kFieldMax = 24;

// The row below the message: callers here use a height of message lines + 3, so one line gives
// offset 2 and two lines give offset 3.
int interactionRow(const Box& b) { return b.y + originY + b.h - 2; }

// One whole key without echo: an extended key's scan code is consumed too.
uint8_t readWholeChar() {
    uint8_t c = readCharNoEcho();
    if (c == 0) readCharNoEcho();
    return c;
}

}  // namespace

int messageLineCount(const char* message) { return message && std::strlen(message) > 30 ? 2 : 1; }

bool openBox(Box& b, int x, int y, int h, const char* message, uint8_t frameColour) {
    if (x < 1) x = 1;
    if (y < 1) y = 1;
    if (x > 45) x = 45;
    if (y > 22 - h) y = 22 - h;
    b.x = x;
    b.y = y;
    b.h = h;
    size_t kept = message ? std::strlen(message) : 0;
    if (kept > 60) kept = 60;
    if (kept) std::memcpy(b.message, message, kept);
    b.message[kept] = 0;
    b.frameColour = frameColour;
    int ax = b.x + originX, ay = b.y + originY;
    size_t size = savedRectSize(ax - 1, ay, ax + 32, ay + b.h) + 1;
    b.saved.reset(new (std::nothrow) uint8_t[size]);
    if (!b.saved) return false;
    reopenBox(b);
    refreshBox(b);
    return true;
}

void reopenBox(Box& b) {
    if (!b.saved) return;
    const char* message = b.message;
    int ax = b.x + originX, ay = b.y + originY;
    saveRect(ax - 1, ay, ax + 32, ay + b.h, b.saved.get());
    drawBoxFrame(b.x, b.y, b.h, b.frameColour);
    // The message in lines of 30 bytes, at most two.
    size_t len = message ? std::strlen(message) : 0;
    for (int line = 0; line < 2 && len > static_cast<size_t>(30 * line); ++line) {
        char text[31];
        size_t n = len - 30 * static_cast<size_t>(line);
        if (n > 30) n = 30;
        std::memcpy(text, message + 30 * line, n);
        text[n] = 0;
        putText(ax + 1, ay + 1 + line, text, colBoxText);
    }
}

void refreshBox(const Box& b) { refreshRows(b.y + originY, b.y + originY + b.h); }

void closeBox(Box& b) {
    // A box that never opened or is already closed has nothing saved, so closing it again does
    // nothing.
    if (!b.saved) return;
    restoreRect(b.saved.get());
    b.saved.reset();
    refreshBox(b);
}

bool lineRight(LineText& t) {
    // With a limit of 5 and a full text, an appendAtEnd field lets the cursor reach 5, while the
    // other kind stops at 4 so that it stays on a cell of the field.
    const bool room = t.appendAtEnd ? t.cursor < t.length : t.cursor < t.limit - 1 && t.cursor < t.length;
    if (room) ++t.cursor;
    return room;
}

// For example, with a limit of 5, appendAtEnd off and insert on, typing X at cursor 1 in "ABCDE"
// gives "AXBCD": the E moves into the spare byte, which is then set to 0, and the length stays 5.
int lineType(LineText& t, uint8_t b) {
    if (t.appendAtEnd) {
        if (t.insert || t.cursor >= t.length) {
            if (t.length >= t.limit) {
                beep();
                return -1;
            }
            std::memmove(t.bytes + t.cursor + 1, t.bytes + t.cursor, static_cast<size_t>(t.length - t.cursor));
            ++t.length;
        }
        t.bytes[t.cursor] = b;
    } else if (t.insert) {
        // The byte at the field's end moves into the spare byte and is lost.
        if (t.cursor < t.length)
            std::memmove(t.bytes + t.cursor + 1, t.bytes + t.cursor, static_cast<size_t>(t.limit - t.cursor));
        t.bytes[t.cursor] = b;
        if (t.length < t.limit) ++t.length;
    } else {
        t.bytes[t.cursor] = b;
    }
    if (!t.appendAtEnd) t.bytes[t.limit] = 0;
    return lineRight(t) ? 1 : 0;
}

void lineLeft(LineText& t) {
    if (t.cursor > 0)
        --t.cursor;
    else
        beep();
}

void lineDelete(LineText& t) {
    if (t.cursor >= t.length) return;
    // Deleting at cursor 1 in "ABCD" leaves "ACD" with a blank behind it, so the old last byte is
    // not drawn twice.
    std::memmove(t.bytes + t.cursor, t.bytes + t.cursor + 1, static_cast<size_t>(t.length - t.cursor - 1));
    t.bytes[t.length - 1] = ' ';
    --t.length;
}

void lineBackspace(LineText& t) {
    if (t.cursor == 0) {
        beep();
        return;
    }
    --t.cursor;
    lineDelete(t);
}

uint8_t lineCursorColour(const LineText& t) { return t.insert ? colFieldInsert : colFieldText; }

const char* messageBox(int x, int y, const char* message, int mode) {
    answerBuffer[0] = 0;
    Box b;
    if (!openBox(b, x, y, messageLineCount(message) + 3, message, mode == 0 ? colBoxMessage : colBoxQuestion))
        return answerBuffer;
    int ax = b.x + originX, row = interactionRow(b);
    int typed = 0;  // bytes of a text entry so far
    // Input stops at the field's width, which never reaches past the box: a
    // byte that does not fit beeps and is not taken.
    const int width = mode < kFieldMax ? mode : kFieldMax;
    // The box and what it shows, drawn again over the screen beneath it.
    auto drawInteraction = [&] {
        if (mode < 0) {
            putText(ax + 1, row, "Yes = Y,<RET> / No = N,<ESC>", colBoxText);
        } else if (mode == 0) {
            putText(ax + 1, row, SJ("何かキーを押して下さい"), colBoxText);
        } else {
            putText(ax + 1, row, SJ("入力 :"), colBoxText);
            fillCells(ax + 7, row, ' ', colField, width);
            for (int k = 0; k < typed; ++k)
                fillCells(ax + 7 + k, row, static_cast<uint8_t>(answerBuffer[k]), colFieldText, 1);
        }
    };
    RedrawOnResize reopen([&] {
        reopenBox(b);
        ax = b.x + originX;
        row = interactionRow(b);
        drawInteraction();
    });

    if (mode < 0) {
        drawInteraction();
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
        drawInteraction();
        refreshRows(row, row);
        readWholeChar();
    } else {
        // The one-character box takes a double-byte character whole (it asks
        // for a first character, whose lead byte is the answer).
        const int doubleRoom = mode == 1 ? 2 : width;
        drawInteraction();
        int& i = typed;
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
                if (i < width) {
                    answerBuffer[i] = static_cast<char>(c);
                    fillCells(ax + 7 + i, row, c, colFieldText, 1);
                    ++i;
                } else {
                    beep();
                }
            } else if (cp932::isLeadByte(c)) {
                uint8_t trail = readCharNoEcho();
                if (trail == 0) {
                    readCharNoEcho();
                    continue;
                }
                // A character is taken whole or not at all.
                if (i + 2 <= doubleRoom) {
                    answerBuffer[i] = static_cast<char>(c);
                    answerBuffer[i + 1] = static_cast<char>(trail);
                    fillCells(ax + 7 + i, row, c, colFieldText, 1);
                    fillCells(ax + 8 + i, row, trail, colFieldText, 1);
                    i += 2;
                } else {
                    beep();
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
    closeBox(b);
    return answerBuffer;
}

int editLine(int x, int y, const char* message, int maxLen, char* text) {
    if (!text || maxLen < 0) return -1;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[static_cast<size_t>(maxLen) + 2]);
    if (!work) return -1;
    LineText t;
    t.bytes = work.get();
    t.limit = maxLen;
    t.length = static_cast<int>(std::strlen(text));
    if (t.length > maxLen) t.length = maxLen;  // a longer text is cut to the field
    std::memset(t.bytes, ' ', static_cast<size_t>(maxLen) + 1);
    std::memcpy(t.bytes, text, static_cast<size_t>(t.length));
    t.bytes[maxLen] = 0;
    int w = maxLen < 30 ? maxLen : 30;

    Box b;
    if (!openBox(b, x, y, messageLineCount(message) + 3, message, colBoxEdit)) return -1;
    int row = interactionRow(b);
    int fx = b.x + originX + 1 + (30 - w) / 2;

    int scroll = 0;
    auto drawField = [&] {
        fillCells(fx, row, ' ', colField, w);
        for (int k = 0; k < w; ++k) {
            char one[2] = {static_cast<char>(t.bytes[scroll + k]), 0};
            if (one[0] == 0) break;
            putText(fx + k, row, one, colField);
        }
        setAttrRun(fx + t.cursor - scroll, row, lineCursorColour(t), 1);
    };
    // Reopened with the text so far over the screen drawn at a new size.
    RedrawOnResize reopen([&] {
        reopenBox(b);
        row = interactionRow(b);
        fx = b.x + originX + 1 + (30 - w) / 2;
        drawField();
    });
    for (;;) {
        if (t.cursor > t.length) t.length = t.cursor;
        drawField();
        refreshBox(b);

        uint8_t ch = 0, trail = 0;
        const KeyRead r = readTextKey(ch, trail, false);
        int code = 0;
        bool moved = false;
        if (r == characterKey) {
            // An extended key the table does not know gives no character.
            if (ch == 0) continue;
            if (trail != 0) {
                // A double-byte character goes in as its two bytes, or not
                // at all where only one fits.
                if (t.cursor + 2 > t.limit) {
                    beep();
                    continue;
                }
                moved = lineType(t, ch) > 0;
                // Where the lead byte could not move on (overwriting at the
                // end of the text) its trail byte has no place.
                if (moved) {
                    if (scroll + w == t.cursor) ++scroll;
                    moved = lineType(t, trail) > 0;
                }
            } else {
                moved = lineType(t, ch) > 0;
            }
            code = keyRight;
        } else if (r == codeKey) {
            code = ch;
            if (code == keyRight) moved = lineRight(t);
        }
        switch (code) {
        case keyLeft:
            lineLeft(t);
            if (t.cursor < scroll) scroll = t.cursor;
            break;
        case keyRight:
            if (!moved && scroll > 0) beep();
            if (scroll + w == t.cursor) ++scroll;
            break;
        case keyIns:
            t.insert = !t.insert;
            break;
        case keyDel:
            lineDelete(t);
            break;
        case keyBackspace:
            lineBackspace(t);
            if (t.cursor < scroll) scroll = t.cursor;
            break;
        case keyEsc:
            closeBox(b);
            return -1;
        case keyEnter:
            t.bytes[t.length] = 0;
            std::memcpy(text, t.bytes, static_cast<size_t>(t.length) + 1);
            closeBox(b);
            return 0;
        default:
            break;
        }
    }
}

}  // namespace screen

// Message, question, text-entry and line-edit boxes, and the pieces they
// are made of (the box itself, the editing model of a line field) for the
// dialogs that lay out fields of their own.
#pragma once

#include <cstdint>
#include <memory>

namespace screen {

// The box a messageBox mode below 1 opens; a mode n > 0 is a text entry.
enum BoxMode : int {
    yesNoBox = -1,  // a question, answered 'y' or 'n'
    reportBox = 0,  // a report, waiting for any key
};
// mode yesNoBox, reportBox, or
// n > 0 text entry of up to n bytes (24 at most, the field's width): a byte
// past the field, or a double-byte character with one byte of room left,
// beeps and is not taken; the one-character box (n = 1) takes a double-byte
// character and answers its lead byte. Returns the static answerBuffer.
const char* messageBox(int x, int y, const char* message, int mode);
// 0 on Enter (text replaced, at most maxLen bytes), -1 on Esc or no memory.
int editLine(int x, int y, const char* message, int maxLen, char* text);

// ---- Boxes ---------------------------------------------------------------

// An open box: its clamped design-area place, its height and what it covers.
struct Box {
    int x = 0, y = 0, h = 0;
    std::unique_ptr<uint8_t[]> saved;
    char message[61] = {};  // the lines shown, kept for reopenBox
    uint8_t frameColour = 0;
};

// The lines a message takes in a box: bytes 0 to 29, and bytes 30 to 59
// when it is longer (the rest is not shown). 1 or 2.
int messageLineCount(const char* message);
// Clamps the place for a box of h rows (x into 1..45, y into 1..22 - h),
// saves columns x - 1 to x + 32 of rows y to y + h, draws the frame and the
// message lines at column x + 1 of rows y + 1 and y + 2 in colBoxText and
// refreshes the box. False, with nothing shown, when the save buffer cannot
// be had.
bool openBox(Box& b, int x, int y, int h, const char* message, uint8_t frameColour);
void refreshBox(const Box& b);
// Saves what the open box covers now and draws its frame and message again
// (over a screen drawn again at a new size; the caller draws its fields).
void reopenBox(Box& b);
// Puts back what the box covered and refreshes its rows.
void closeBox(Box& b);

// ---- The editing model of a line field -----------------------------------

// A text of bytes with its length, a cursor (0 .. length) and the insert
// switch. Two kinds of field share it:
// - editLine's (appendAtEnd false): the cursor stays on the field's last
//   byte; a byte inserted into a full text pushes the last byte out; a byte
//   typed over at the end of the text is shown but not kept. The bytes
//   behind the text are blanks.
// - a dialog's (appendAtEnd true): the cursor may stand behind the last
//   byte; a byte typed there is appended in either mode; a byte beyond the
//   limit is refused with a beep.
struct LineText {
    uint8_t* bytes = nullptr;  // room for limit + 2 bytes
    int limit = 0;
    int length = 0;
    int cursor = 0;
    bool insert = true;
    bool appendAtEnd = false;
};

// The byte typed at the cursor, then the cursor moved as with Right: 1 when
// it moved, 0 when it stayed, -1 when the byte was refused.
int lineType(LineText& t, uint8_t b);
// Left: beeps at position 0.
void lineLeft(LineText& t);
// Right: false when the cursor could not move.
bool lineRight(LineText& t);
// Del: the byte under the cursor goes, when there is one.
void lineDelete(LineText& t);
// Backspace: the byte before the cursor goes; beeps at position 0.
void lineBackspace(LineText& t);
// The cursor cell's colour in the current mode.
uint8_t lineCursorColour(const LineText& t);

}  // namespace screen

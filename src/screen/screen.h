// The text screen: geometry, placement of the 80-column design area, cell
// operations on the shadow buffer, refreshes, cursor, palette, console clear
// and beep, the colour table and the frame characters.
//
// Coordinates are absolute columns and rows; callers add originX/originY to
// design-area positions. Every cell write is clipped to the buffer.
#pragma once

#include <cstdint>

namespace screen {

struct ScreenGeometry {
    uint8_t videoMode = 0;
    uint16_t columns = 0;
    uint8_t rows = 0;
};

extern ScreenGeometry geometry;
extern int16_t originX, originY, layoutWidth, usableRows;

extern const uint8_t programPalette[17];
extern uint8_t savedPalette[17];

// Colour roles (attribute bytes).
enum Colour : uint8_t {
    colNormal = 0x1F,
    colCursor = 0xE1,
    colFrame = 0x14,
    colTitle = 0x1E,
    colBanner = 0x1B,
    colPanelTitle = 0x1A,
    colCaption = 0x1E,
    colKeyLabel = 0x70,
    colKeyLetter = 0xE0,
    colInfoTitle = 0x1A,
    colInfoPrompt = 0x1B,
    colHexHeader = 0x1A,
    colModeView = 0xF1,
    colModeEdit = 0x41,
    colModeCopy = 0x31,
    colSearching = 0xE1,
    colCopyMark = 0xB1,
    colCopyMarkDim = 0x31,
    colFatHeader = 0x1D,
    colFatTrace = 0x1C,
    colFatTraceCursor = 0xC1,
    colFatChain = 0x1A,
    colFatChainCursor = 0xA1,
    colFatCheck = 0xB1,
    colCheckFree = 0x1F,
    colCheckMarked = 0x12,
    colCheckUsed = 0x14,
    colBoxQuestion = 0x6B,
    colBoxEdit = 0x6A,
    colBoxMessage = 0x67,
    colBoxDialog = 0x6E,
    colShadow = 0x01,
    colBoxText = 0x6F,
    colField = 0xF0,
    colFieldText = 0xE0,
    colFieldInsert = 0x20,
    colDialogCursor = 0x31,
    colHelpFrame = 0x27,
    colHelpText = 0x2F,
    colPagerBar = 0x1F,
    colPagerKeys = 0x1E,
    colPagerPage = 0x1C,
    colPagerText = 0x0F,
    colPagerEol = 0x02,
};

// Directory listing colours by record class: {unselected, selected}.
extern const uint8_t colListing[7][2];

// Frame characters (single-byte line-drawing glyphs of the DOS/V code page).
enum FrameChar : uint8_t {
    frameTopLeft = 0x01,
    frameTopRight = 0x02,
    frameBottomLeft = 0x03,
    frameBottomRight = 0x04,
    frameVertical = 0x05,
    frameHorizontal = 0x06,
    frameCross = 0x10,
    frameBottomJunction = 0x15,
    frameTopJunction = 0x16,
    frameRightJunction = 0x17,
    frameLeftJunction = 0x19,
};

enum class StartResult { ok, unsupportedMode, tooSmall };

void readScreenGeometry(ScreenGeometry& g);
// Screen start-up: geometry, the mode and size checks (writing their message
// to the standard error stream), placement, palette. The caller ends the
// program with status 0 on a result other than ok.
StartResult startScreen();

void refreshRows(int top, int bottom);
// While held, refreshes show nothing (a whole screen drawn again at once).
void holdRefreshes(bool hold);
// Back to the state the program starts in, for the test fixture between two
// tests: refreshes not held, no scan code of an extended key pending. (The
// geometry and origin are read again at every start.)
void resetState();
void putText(int x, int y, const char* text, uint8_t attr);
void fillCells(int x, int y, uint8_t ch, uint8_t attr, int n);
// putText and fillCells at a design-area position (originX and originY
// added); fillAt refreshes its cells as fillCells does, putAt does not.
void putAt(int x, int y, const char* text, uint8_t attr);
void fillAt(int x, int y, uint8_t ch, uint8_t attr, int n);
void setAttrRun(int x, int y, uint8_t attr, int n);
void copyCellsOut(int x, int y, int n, uint8_t* dst);
void copyCellsIn(int x, int y, int n, const uint8_t* src);
void scrollRectUp(int x1, int y1, int x2, int y2, int k);
void scrollRectDown(int x1, int y1, int x2, int y2, int k);
void showCursor();
void hideCursor();
void getPalette(uint8_t buf[17]);
void setPalette(const uint8_t buf[17]);
void clearScreen();
void beep();

}  // namespace screen

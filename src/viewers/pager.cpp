// The text-file pager: a full-screen view of a text file, page by page, with
// tabs expanded and line ends marked. The open file, its page table and the
// tab width outlive the call, so the pager reopens where it was left.
#include "viewers/pager.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "screen/boxes.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "screen/window.h"

namespace viewers {

namespace {

using namespace screen;

constexpr int kMaxPages = 50;
constexpr int kNameBytes = 24;
constexpr uint8_t kEndOfLineMark = 0x1B;  // the arrow glyph of the code page

plat::File* pagerFile = nullptr;
std::string fileName;
uint16_t currentPage = 0;
uint16_t pageCount = kMaxPages;
uint32_t pageOffsets[kMaxPages + 1] = {};
uint16_t tabWidth = 8;

void drawTopLine() {
    const int x0 = originX, y0 = originY, w = layoutWidth;
    fillCells(x0, y0, ' ', colPagerBar, w);
    putText(x0, y0, fileName.c_str(), colPagerBar);
    putText(x0 + 25, y0, SJ("↓(sp):次 ↑:前 V:(再)表示 Q:ｸﾛｰｽﾞ HM:戻る"), colPagerKeys);
    putText(x0 + w - 8, y0, "page :", colPagerPage);
    putText(x0 + w - 2, y0, "  ", colPagerPage);
    std::string number = std::to_string(currentPage + 1);
    putText(x0 + w - static_cast<int>(number.size()), y0, number.c_str(), colPagerPage);
}

// Opens the box that asks for the file; false when nothing is to be shown.
bool openFile() {
    currentPage = 0;
    pageCount = kMaxPages;
    const char* answer = messageBox(23, 10, SJ("表示したいファイル名は？"), kNameBytes);
    if (answer[0] == 0) return false;
    pagerFile = plat::fileOpen(answer, "r");
    if (pagerFile == nullptr) {
        messageBox(23, 10, SJ("ファイルが見つかりません"), reportBox);
        return false;
    }
    fileName.assign(answer, std::min<size_t>(std::char_traits<char>::length(answer), kNameBytes));
    pageOffsets[0] = 0;
    return true;
}

void closeFile() {
    if (pagerFile != nullptr) plat::fileClose(pagerFile);
    pagerFile = nullptr;
}

}  // namespace

void renderPage() {
    const int x0 = originX, y0 = originY, w = layoutWidth, h = usableRows;
    plat::fileSeek(pagerFile, static_cast<long>(pageOffsets[currentPage]), 0);
    bool endSeen = false;
    // A tab near the right edge may run up to 7 blanks past the width.
    std::vector<uint8_t> line(static_cast<size_t>(w) + 8);
    std::vector<uint8_t> cells(static_cast<size_t>(w) * 2);
    for (int r = 1; r < h; ++r) {
        int len = 0;
        int endOfLine = -1;
        while (len < w) {
            int c = plat::fileGetc(pagerFile);
            if (c < 0) endSeen = true;
            if (c < 0 || c == 0xFF) break;
            if (c == '\n') {
                endOfLine = len;
                line[static_cast<size_t>(len++)] = kEndOfLineMark;
                break;
            }
            if (c == '\t') {
                do line[static_cast<size_t>(len++)] = ' ';
                while (len % tabWidth != 0);
            } else {
                line[static_cast<size_t>(len++)] = static_cast<uint8_t>(c);
            }
        }
        // Blanks a tab ran past the width would land outside the pager's
        // area (on the next physical row), so the row stops at the width.
        for (int i = 0; i < w; ++i) {
            cells[static_cast<size_t>(2 * i)] = i < len ? line[static_cast<size_t>(i)] : ' ';
            cells[static_cast<size_t>(2 * i + 1)] = i == endOfLine ? colPagerEol : colPagerText;
        }
        copyCellsIn(x0, y0 + r, w, cells.data());
    }
    if (endSeen) {
        pageCount = static_cast<uint16_t>(currentPage + 1);
    } else {
        pageOffsets[currentPage + 1] = static_cast<uint32_t>(plat::fileTell(pagerFile));
    }
    refreshRows(y0, y0 + h - 1);
}

void resetPager() {
    closeFile();
    fileName.clear();
    currentPage = 0;
    pageCount = kMaxPages;
    tabWidth = 8;
}

void runPager() {
    int x0 = originX, y0 = originY;
    int x1 = x0 + layoutWidth - 1, y1 = y0 + usableRows - 1;
    std::vector<uint8_t> saved(savedRectSize(x0, y0, x1, y1) + 1);
    saveRect(x0, y0, x1, y1, saved.data());
    // At a new size: what the pager covers saved again, and its page drawn
    // at the new width and height from the page's first byte on.
    RedrawOnResize redrawn([&] {
        x0 = originX;
        y0 = originY;
        x1 = x0 + layoutWidth - 1;
        y1 = y0 + usableRows - 1;
        saved.assign(savedRectSize(x0, y0, x1, y1) + 1, 0);
        saveRect(x0, y0, x1, y1, saved.data());
        if (pagerFile == nullptr) return;
        pageCount = kMaxPages;
        drawTopLine();
        renderPage();
    });
    if (pagerFile == nullptr && !openFile()) return;

    bool redraw = true;
    for (;;) {
        if (redraw) {
            drawTopLine();
            renderPage();
            redraw = false;
        }
        uint8_t ch = 0;
        const KeyRead kind = readKey(ch, false);
        bool down = false;
        if (kind == codeKey) {
            if (ch == keyDown) down = true;
            else if (ch == keyUp) {
                if (currentPage > 0) {
                    --currentPage;
                    redraw = true;
                }
            } else if (ch == keyEsc || ch == keyHome) {
                break;
            }
        } else if (kind == characterKey) {
            if (ch == ' ' || ch == 0x02) down = true;
            else if (ch == '4' || ch == '8') {
                tabWidth = static_cast<uint16_t>(ch - '0');
                redraw = true;
            } else if (ch == 'V' || ch == 'v') {
                redraw = true;
            } else if (ch == 'Q' || ch == 'q') {
                closeFile();
                break;
            }
        }
        if (down && currentPage + 1 < pageCount) {
            ++currentPage;
            redraw = true;
        }
    }

    restoreRect(saved.data());
    refreshRows(y0, y1);
}

}  // namespace viewers

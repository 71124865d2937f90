// Moving through the FAT editor's grid: lines, cells, pages, chain and
// free-cluster steps, Jump, the entry-value searches, the editing of one
// entry and the switch of the grid layout.
#include <cstring>

#include "fat/fat_internal.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/screen.h"

namespace fat {

using namespace screen;

namespace {

// The product and sum are formed in 32 bits, so a row past the end of the table gives a number
// above highest instead of wrapping round to a small cluster.
uint32_t clusterAt(const FatEditorState& st, uint32_t row, uint32_t col) { return row * st.layout.perRow + col; }

bool onLastShownRow(const FatEditorState& st) {
    return static_cast<uint32_t>(st.cursorRow) == static_cast<uint32_t>(st.topRow) + st.layout.gridRows - 1;
}

}  // namespace

// In View only topRow moves and the cursor is left where it was. In Edit the cursor moves first,
// and the window follows only when there is no shown row above it.
void lineUp(FatEditorState& st) {
    if (st.viewMode == ViewMode::View) {
        if (st.topRow > 0) scrollBack(st);
        return;
    }
    if (st.cursorRow > st.topRow) {
        --st.cursorRow;
    } else if (st.topRow > 0) {
        scrollBack(st);
        // Taken from topRow after the scroll, so a cursor that stood above the window is brought
        // back into it too.
        st.cursorRow = st.topRow;
    }
}

void lineDown(FatEditorState& st) {
    if (st.viewMode == ViewMode::View) {
        // The last cell of the top row decides: with highest 20 and 8 cells a row, rows 0 and 1
        // (ending at 7 and 15) may scroll away, row 2 (ending at 23) stays.
        if (clusterAt(st, st.topRow, st.layout.perRow - 1) <= st.highest) scrollForward(st);
        return;
    }
    // The cell straight below must exist. With highest 20 and 8 cells a row, the cursor goes from
    // 12 to 20 but stays on 13.
    if (static_cast<uint32_t>(cursorCluster(st)) + st.layout.perRow > st.highest) return;
    if (onLastShownRow(st)) scrollForward(st);
    ++st.cursorRow;
}

void cellLeft(FatEditorState& st) {
    if (st.cursorCol > 0) {
        --st.cursorCol;
        return;
    }
    if (st.cursorRow == 0) return;
    st.cursorCol = static_cast<uint16_t>(st.layout.perRow - 1);
    --st.cursorRow;
    if (st.cursorRow < st.topRow) scrollBack(st);
}

void cellRight(FatEditorState& st) {
    if (cursorCluster(st) >= st.highest) return;
    if (++st.cursorCol < st.layout.perRow) return;
    st.cursorCol = 0;
    // Asked before cursorRow changes, because the scroll is needed when the row being left is the
    // last one shown.
    const bool scroll = onLastShownRow(st);
    ++st.cursorRow;
    if (scroll) scrollForward(st);
}

void pageDown(FatEditorState& st) {
    const uint32_t rows = st.layout.gridRows;
    // The next page must have at least its first cell; otherwise neither window nor cursor moves.
    if (clusterAt(st, st.topRow + rows, 0) > st.highest) return;
    st.topRow = static_cast<uint16_t>(st.topRow + rows);
    if (st.viewMode == ViewMode::Edit) {
        st.cursorRow = static_cast<uint16_t>(st.cursorRow + rows);
        // The same place on the new page may lie past highest, or still above the window when
        // topRow had moved without the cursor; both cases fall back to the page's first cell.
        if (cursorCluster(st) > st.highest || st.cursorRow < st.topRow) {
            st.cursorRow = st.topRow;
            st.cursorCol = 0;
        }
    }
    drawFatGrid(st, -1);
}

void pageUp(FatEditorState& st) {
    if (st.topRow == 0) return;
    const uint16_t rows = st.layout.gridRows;
    // Stops at 0 instead of wrapping below it: with 16 rows, topRow 20 becomes 4 and topRow 10
    // becomes 0.
    st.topRow = st.topRow > rows ? static_cast<uint16_t>(st.topRow - rows) : 0;
    if (st.viewMode == ViewMode::Edit) {
        if (st.topRow == 0 || st.cursorRow < rows)
            st.cursorRow = 0;
        else
            st.cursorRow = static_cast<uint16_t>(st.cursorRow - rows);
    }
    drawFatGrid(st, -1);
}

void chainStep(FatEditorState& st, int direction) {
    const Cluster k = cursorCluster(st);
    bringIntoView(st, direction < 0 ? fatPrev(st, k) : fatNext(st, k));
}

void freeStep(FatEditorState& st, int direction) {
    const Cluster k = cursorCluster(st);
    bringIntoView(st, direction < 0 ? fatPrevFree(st, k) : fatNextFree(st, k));
}

void valueSearch(FatEditorState& st, int direction) {
    const int32_t v = askClusterNumber(st, direction < 0 ? Message::askSearchUp : Message::askSearchDown);
    if (v < 0) return;
    const auto highest = static_cast<int32_t>(st.highest);
    if (v < 2 || (v > highest && v < static_cast<int32_t>(st.badMark))) {
        report(kBoxX, kReportRow, message(Message::badInput));
        return;
    }
    // Compared as the table holds its entries, in 16-bit words (the answer
    // has four hex digits at the most).
    const auto value = static_cast<uint16_t>(v);
    const uint16_t* e = st.fat->entry.data();
    const int32_t k = cursorCluster(st);
    if (direction > 0) {
        for (int32_t j = k + 1; j <= highest; ++j) {
            if (e[j] == value) return bringIntoView(st, static_cast<Cluster>(j));
        }
    } else {
        // The cursor may stand past the highest cluster (a start cluster
        // handed in from a directory record): the entries below it start
        // at the highest.
        for (int32_t j = k - 1 > highest ? highest : k - 1; j >= 2; --j) {
            if (e[j] == value) return bringIntoView(st, static_cast<Cluster>(j));
        }
    }
    report(kBoxX, kReportRow, message(Message::notFound));
}

void jump(FatEditorState& st) {
    const int32_t v = askClusterNumber(st, Message::askJump);
    if (v < 0) return;
    if (v > static_cast<int32_t>(st.highest)) {
        report(kBoxX, kReportRow, message(Message::badInput));
        return;
    }
    bringIntoView(st, static_cast<Cluster>(v));
}

Cluster lineEditValue(const char* text, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width && text[i] != 0; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        uint32_t d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        value = value << 4 | d;
    }
    return static_cast<Cluster>(value);
}

void editEntry(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    // A start cluster handed in from a directory record may lie past the
    // highest: there is no entry to edit there (the word behind the highest
    // entry is written into the FAT's last sector with it).
    if (k > st.highest) return beep();
    const int width = fatfmt::hexDigits(st.width);
    char text[8] = {};
    cellTextHex(st, k, text);
    if (editLine(kBoxX, kAskRow, message(Message::askNewValue), width, text) == 0) {
        setEntry(st, k, lineEditValue(text, width));
        st.fatEdited = true;
        // The traced chain is the one the new value makes.
        if (st.activity == Activity::Trace) {
            st.traceHead = fatHead(st, k);
            fatListIntoBuffer(st, st.traceHead);
        }
    }
    drawFatGrid(st, -1);
    // The panel's in-use and free counts change with the entry.
    drawCounts(st);
    refreshRows(originY + 9, originY + 10);
}

void switchLayout(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    const uint32_t f = static_cast<uint32_t>(st.topRow) * st.layout.perRow;
    if (st.layout.map)
        setHexLayout(st);
    else
        setMapLayout(st);
    drawGridHeader(st);
    refreshRows(originY + 5, originY + 5);
    st.topRow = static_cast<uint16_t>(f / st.layout.perRow);
    placeCursor(st, k);
    drawFatGrid(st, -1);
}

}  // namespace fat

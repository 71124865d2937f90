// The sector editor: its main loop, the moves through the page, the sector
// and chain moves, hexadecimal and text entry, Ins/Del, write-back and the
// area, owner and size reports.
#include "sector/sector_editor.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disk/directory.h"
#include "disk/sectorio.h"
#include "screen/boxes.h"
#include "screen/command_keys.h"
#include "screen/convert.h"
#include "screen/reports.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"
#include "sector/sector_dialogs.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace sector {

using namespace screen;

Globals globals;

void resetGlobals() {
    globals = Globals{};
    searchRunSectors = kSearchRunSectors;
}

int16_t readSector(const Editor& e, uint32_t sector) {
    return disk::absoluteDiskIo(disk::diskRead, e.drive, sector, 1, e.page);
}

int16_t writeSector(const Editor& e, uint32_t sector) {
    char label[64];
    std::snprintf(label, sizeof label, "sector editor: page write at sector 0x%X", static_cast<unsigned>(sector));
    plat::Operation operation(label);
    return disk::absoluteDiskIo(disk::diskWrite, e.drive, sector, 1, e.page);
}

namespace {

constexpr int kAsk = 10;     // row of questions and entries
constexpr int kReport = 14;  // row of reports
constexpr int kBoxX = 23;

bool askYes(const char* message) { return messageBox(kBoxX, kAsk, message, -1)[0] == 'y'; }
void report(const char* message) { messageBox(kBoxX, kReport, message, 0); }

int offsetOf(const Editor& e) { return e.cursorRow * 16 + e.cursorCol; }

// Scrolls the visible rows by one: down (the page moves down, a new first
// row) or up (a new last row), and draws the new row.
void scrollDown(Editor& e) {
    int bottom = originY + e.usable - 3;
    scrollRectDown(originX + 1, originY + 7, originX + 55, bottom, 1);
    scrollRectDown(originX + 57, originY + 7, originX + 79, bottom, 1);
    refreshRows(originY + 8, bottom);
    drawSectorRows(e, e.top, 0);
}

void scrollUp(Editor& e) {
    int bottom = originY + e.usable - 3;
    scrollRectUp(originX + 1, originY + 7, originX + 55, bottom, 1);
    scrollRectUp(originX + 57, originY + 7, originX + 79, bottom, 1);
    refreshRows(originY + 7, bottom - 1);
    drawSectorRows(e, e.top, e.visibleRows - 1);
}

void writeAsked(Editor& e) {
    if (writeSector(e, *e.current) != 0)
        report(SJ("ディスクに書き込めません"));
    else
        e.modified = false;
}

enum class Move { next, prev, jumpDecimal, jumpHex, chainNext, chainPrev };

void moveSector(Editor& e, Move how, bool toPageEnd) {
    if (e.mode == SectorEditorMode::copy) {
        beep();
        return;
    }
    askWriteChanges(e);
    const disk::DriveParams& dp = *e.dp;
    const uint32_t cur = *e.current;
    const uint32_t last = disk::lastSector(dp);
    int64_t n = cur;
    switch (how) {
    case Move::next:
        if (cur < last) n = cur + 1;
        break;
    case Move::prev:
        if (cur > 0) n = cur - 1;
        break;
    case Move::jumpDecimal:
    case Move::jumpHex: {
        bool hex = how == Move::jumpHex;
        n = askSectorNumber(kBoxX, kAsk,
                            hex ? SJ("ジャンプしたいセクタの番号を１６進で入力して下さい")
                                : SJ("ジャンプしたいセクタの番号を１０進で入力して下さい"),
                            hex ? 1 : 0, dp);
        if (n == -1) return;
        if (n < 0) n = kNoSuchSector;
        break;
    }
    case Move::chainNext:
        if (cur >= dp.firstDataSector) {
            fatfmt::Cluster k = disk::sectorCluster(dp, cur);
            uint32_t inCluster = (cur - dp.firstDataSector) % disk::sectorsPerCluster(dp);
            if (inCluster != dp.highestSectorInCluster) {
                n = cur + 1;
            } else {
                fatfmt::Cluster next = disk::nextCluster(*e.fat, k);
                if (next != e.fat->endMark) n = disk::clusterFirstSector(dp, next);
            }
        }
        break;
    case Move::chainPrev:
        if (cur >= dp.firstDataSector) {
            fatfmt::Cluster k = disk::sectorCluster(dp, cur);
            uint32_t inCluster = (cur - dp.firstDataSector) % disk::sectorsPerCluster(dp);
            if (inCluster != 0) {
                n = cur - 1;
            } else {
                fatfmt::Cluster prev = disk::prevCluster(*e.fat, k);
                if (prev != e.fat->endMark)
                    n = static_cast<int64_t>(disk::clusterFirstSector(dp, prev)) + dp.highestSectorInCluster;
            }
        }
        break;
    }
    if (n > static_cast<int64_t>(last)) {
        report(SJ("不正な入力です"));
        return;
    }
    const auto target = static_cast<uint32_t>(n);
    if (target == cur) return;
    // Read aside first: a failed read leaves the page as it was.
    if (disk::absoluteDiskIo(disk::diskRead, e.drive, target, 1, e.scratch) != 0) {
        report(SJ("ディスクを読み込めません"));
        return;
    }
    std::memcpy(e.page, e.scratch, static_cast<size_t>(e.bytesPerSector));
    *e.current = target;
    e.top = 0;
    e.cursorRow = 0;
    e.cursorCol = 0;
    if (toPageEnd) {
        int end = e.lastRow - 16;
        if (end < 0) end = 0;
        e.top = end;
        e.cursorRow = end;
    }
    e.modified = false;
    e.redraw = true;
}

void cursorUp(Editor& e) {
    if (e.mode == SectorEditorMode::view) {
        if (e.top > 0) {
            --e.top;
            scrollDown(e);
        }
        return;
    }
    if (e.cursorRow > e.top) {
        --e.cursorRow;
    } else if (e.top > 0) {
        --e.top;
        e.cursorRow = e.top;
        scrollDown(e);
    }
}

void cursorDown(Editor& e) {
    if (e.mode == SectorEditorMode::view) {
        if (e.top < e.lastRow) {
            ++e.top;
            scrollUp(e);
        }
        return;
    }
    if (e.cursorRow < e.top + e.visibleRows - 1 && e.cursorRow < e.lastRow) {
        ++e.cursorRow;
    } else if (e.cursorRow < e.lastRow) {
        ++e.top;
        ++e.cursorRow;
        scrollUp(e);
    }
}

void cursorRight(Editor& e, bool chain) {
    if (e.mode == SectorEditorMode::view) {
        if (e.top < e.lastRow - e.visibleRows) {
            e.top = e.lastRow - e.visibleRows;
            drawPage(e);
        } else {
            moveSector(e, chain ? Move::chainNext : Move::next, false);
        }
        return;
    }
    if (chain) return;
    if (++e.cursorCol < 16) return;
    if (e.cursorRow < e.lastRow) {
        e.cursorCol = 0;
        ++e.cursorRow;
        if (e.cursorRow > e.top + e.visibleRows - 1) {
            ++e.top;
            scrollUp(e);
        }
    } else {
        e.cursorCol = 15;
    }
}

void cursorLeft(Editor& e, bool chain) {
    if (e.mode == SectorEditorMode::view) {
        if (e.top > 0) {
            e.top = 0;
            drawPage(e);
        } else {
            moveSector(e, chain ? Move::chainPrev : Move::prev, true);
        }
        return;
    }
    if (chain) return;
    if (--e.cursorCol >= 0) return;
    if (e.cursorRow > 0) {
        e.cursorCol = 15;
        --e.cursorRow;
        if (e.cursorRow < e.top) {
            --e.top;
            scrollDown(e);
        }
    } else {
        e.cursorCol = 0;
    }
}

void pageDown(Editor& e) {
    if (e.top + e.visibleRows > e.lastRow) return;
    e.top += e.visibleRows;
    drawPage(e);
    if (e.mode == SectorEditorMode::edit) {
        e.cursorRow += e.visibleRows;
        if (e.cursorRow > e.lastRow) e.cursorRow = e.top;
    }
}

void pageUp(Editor& e) {
    if (e.top <= 0) return;
    e.top = e.top - e.visibleRows <= 0 ? 0 : e.top - e.visibleRows;
    drawPage(e);
    if (e.mode == SectorEditorMode::edit) e.cursorRow = e.top == 0 ? 0 : e.cursorRow - e.visibleRows;
}

void toggleEdit(Editor& e) {
    switch (e.mode) {
    case SectorEditorMode::view:
        e.mode = SectorEditorMode::edit;
        e.cursorRow = e.top;
        e.cursorCol = 0;
        break;
    case SectorEditorMode::edit: e.mode = SectorEditorMode::view; break;
    case SectorEditorMode::copy:
        // Ends the range without copying, as Esc does, and leaves editing.
        e.mode = SectorEditorMode::view;
        drawPage(e);
        break;
    }
    drawModeWord(e);
    refreshRows(originY + 4, originY + 4);
}

void hexEntry(Editor& e) {
    char text[4] = {};
    int off = offsetOf(e);
    byteToHex(e.page[off], text);
    if (editLine(kBoxX, kAsk, SJ("データを変更します。１６進で入力して下さい。"), 2, text) == -1) return;
    for (int i = 0; i < 2; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    e.page[off] = hexPairToByte(text);
    drawPage(e);
    e.modified = true;
}

void textEntry(Editor& e) {
    int y = originY + 7 + (e.cursorRow - e.top);
    int n = 16 - e.cursorCol;
    if (rowVisible(e, e.cursorRow)) setAttrRun(originX + 57 + e.cursorCol, y, colCursor, n);
    if (e.cursorCol > 0 && e.cursorRow < e.top + e.visibleRows - 1 && e.cursorRow < e.lastRow) {
        if (rowVisible(e, e.cursorRow + 1)) setAttrRun(originX + 57, y + 1, colCursor, e.cursorCol);
        n = 16;
    }
    const char* answer = messageBox(15, kAsk, SJ("反転部のデータを変更します。漢字も使用できます。"), n);
    size_t len = strnlen(answer, static_cast<size_t>(n));
    if (len > 0) {
        std::memcpy(e.page + offsetOf(e), answer, len);
        e.modified = true;
    }
    drawPage(e);
}

void insertByte(Editor& e) {
    int off = offsetOf(e);
    std::memmove(e.page + off + 1, e.page + off, static_cast<size_t>(e.bytesPerSector - off - 1));
    e.page[off] = 0;
    e.modified = true;
    drawPage(e);
}

void deleteByte(Editor& e) {
    int off = offsetOf(e);
    std::memmove(e.page + off, e.page + off + 1, static_cast<size_t>(e.bytesPerSector - off - 1));
    e.page[e.bytesPerSector - 1] = 0;
    e.modified = true;
    drawPage(e);
}

// Shift+F7 (size) and Shift+F10 (owner).
void areaReport(Editor& e, bool owner) {
    const disk::DriveParams& dp = *e.dp;
    const uint32_t s = *e.current;
    if (s < dp.reservedSectors) return report(SJ("このｾｸﾀ は予約ｾｸﾀ です"));
    if (s < dp.firstDirSector) return report(SJ("このｾｸﾀ はＦＡＴ領域です"));
    if (s < dp.firstDataSector) return report(SJ("このｾｸﾀ はルートディレクトリ領域です"));
    const fatfmt::Cluster u = disk::sectorCluster(dp, s);
    const uint32_t k = (s - dp.firstDataSector) % disk::sectorsPerCluster(dp);
    if (u < 2 || u > dp.highestCluster || e.fat->entry.size() <= u || e.fat->entry[u] == 0)
        return report(SJ("このｾｸﾀ は何にも属しません"));
    const fatfmt::Cluster h = disk::chainHead(*e.fat, u);
    if (owner) {
        char text[64] = {};
        const disk::OwnerResult found = disk::findOwner(*e.session, h, text);
        if (found.code < 0) {
            if (const char* tag = disk::noMemoryTag(found)) screen::reportNoMemory(tag);
            return;
        }
        if (found.code == 0) return report(SJ("このｾｸﾀ は何にも属しません"));
        std::string message = SJS("このｾｸﾀ は");
        message += text;
        message += SJS("に属します");
        return report(message.c_str());
    }
    // Steps from the chain's head to this cluster, bounded so that a chain
    // that loops without reaching it still ends.
    uint32_t steps = 0;
    fatfmt::Cluster x = h;
    while (x != u && x != e.fat->endMark && steps <= dp.highestCluster) {
        x = disk::nextCluster(*e.fat, x);
        ++steps;
    }
    const uint64_t spc = disk::sectorsPerCluster(dp);
    const uint64_t bps = dp.bytesPerSector;
    uint64_t size = steps * spc * bps;
    if (e.mode == SectorEditorMode::view)
        size += (k + 1) * bps;
    else
        size += k * bps + static_cast<uint64_t>(offsetOf(e)) + 1;
    char digits[24];
    digits[formatDecimal(static_cast<uint32_t>(size), digits)] = 0;
    std::string message = SJS("このセクタ（カーソル位置）までのサイズは");
    message += digits;
    message += SJS(" です。");
    report(message.c_str());
}

const char* helpTopic(const Editor& e) {
    switch (e.mode) {
    case SectorEditorMode::edit: return "sec/edit";
    case SectorEditorMode::copy: return "sec/copy";
    default: return "sector";
    }
}

bool dispatch(Editor& e, uint8_t code);

}  // namespace

void askWriteChanges(Editor& e) {
    if (!e.modified) return;
    if (askYes(SJ("変更された内容をディスクに書き込んでいいですか"))) writeAsked(e);
}

void setUpEditor(Editor& e, disk::DriveSession& session, uint32_t& currentSector, plat::AlignedBuffer& scratch) {
    disk::DriveParams& dp = session.dp;
    const size_t need = static_cast<size_t>(dp.bytesPerSector) + 1;
    scratch.allocate(need);  // empty when memory is short: checked by the caller
    e = Editor{};
    e.session = &session;
    e.drive = session.drive;
    e.dp = &dp;
    e.current = &currentSector;
    e.fat = &session.fat;
    e.page = session.work.sectorBuffer.data();
    e.copyBuffer = session.work.secondSectorBuffer.data();
    e.scratch = scratch.data();
    e.bytesPerSector = dp.bytesPerSector;
    e.lastRow = dp.bytesPerSector / 16 - 1;
    e.usable = usableRows;
    e.visibleRows = usableRows - 9;
    if (e.visibleRows < 1) e.visibleRows = 1;
    e.page[e.bytesPerSector] = 0;
}

void redrawAtNewSize(Editor& e) {
    e.usable = usableRows;
    e.visibleRows = usableRows - 9;
    if (e.visibleRows < 1) e.visibleRows = 1;
    // The window keeps its first row unless the cursor would leave it.
    if (e.cursorRow > e.top + e.visibleRows - 1) e.top = e.cursorRow - e.visibleRows + 1;
    if (e.cursorRow < e.top) e.top = e.cursorRow;
    drawFixedParts(e);
    drawKeyBar(sectorKeys.labels[plainSet]);
    drawHeaderValues(e);
    drawPage(e);
    e.redraw = false;
    if (waitingForCommand()) paintCursor(e, true);
}

void runSectorEditor(disk::DriveSession& session, uint32_t& currentSector) {
    Editor e;
    plat::AlignedBuffer scratch;
    setUpEditor(e, session, currentSector, scratch);
    if (scratch.empty()) {
        report(SJ("メモリー不足です。"));
        return;
    }

    drawFixedParts(e);
    if (readSector(e, currentSector) != 0) {
        refreshRows(originY, originY + usableRows - 1);
        report(SJ("ディスクを読み込めません"));
        return;
    }
    drawCommandKeys(sectorKeys, plainSet);
    RedrawOnResize redrawn([&e] { redrawAtNewSize(e); });

    for (;;) {
        if (e.redraw) {
            drawHeaderValues(e);
            drawPage(e);
            e.redraw = false;
            refreshRows(originY, originY + usableRows - 1);
        }
        paintCursor(e, true);
        uint8_t code = waitCommand(sectorKeys);
        paintCursor(e, false);
        if (code == keyShiftUp) code = keyPgUp;
        if (code == keyShiftDown) code = keyPgDn;
        if (!dispatch(e, code)) return;
    }
}

namespace {

// One command; false when the editor is to be left.
bool dispatch(Editor& e, uint8_t code) {
    const bool view = e.mode == SectorEditorMode::view;
    const bool edit = e.mode == SectorEditorMode::edit;
    const bool copy = e.mode == SectorEditorMode::copy;
    switch (code) {
    case keyUp: cursorUp(e); break;
    case keyDown: cursorDown(e); break;
    case keyRight: cursorRight(e, false); break;
    case keyLeft: cursorLeft(e, false); break;
    case keyShiftRight:
        if (view) cursorRight(e, true);
        break;
    case keyShiftLeft:
        if (view) cursorLeft(e, true);
        break;
    case keyPgDn: pageDown(e); break;
    case keyPgUp: pageUp(e); break;
    case keyF(1): toggleEdit(e); break;
    case keyF(2): moveSector(e, Move::next, false); break;
    case keyF(3): moveSector(e, Move::prev, false); break;
    case keyF(4): moveSector(e, Move::jumpDecimal, false); break;
    case keyShiftF(2): moveSector(e, Move::chainNext, false); break;
    case keyShiftF(3): moveSector(e, Move::chainPrev, false); break;
    case keyShiftF(4): moveSector(e, Move::jumpHex, false); break;
    case keyF(5):
    case keyF(6):
    case keyShiftF(5):
    case keyShiftF(6):
        if (copy) {
            beep();
            break;
        }
        sectorSearch(e, code == keyF(5) || code == keyF(6) ? 1 : -1, code == keyF(6) || code == keyShiftF(6));
        break;
    case keyAltRight:
    case keyAltDown:
    case keyAltLeft:
    case keyAltUp:
        if (!edit) {
            beep();
            break;
        }
        byteSearch(e, code == keyAltRight || code == keyAltDown ? 1 : -1, code == keyAltRight || code == keyAltLeft);
        break;
    case keyF(7):
        if (copy) {
            beep();
            break;
        }
        if (askYes(SJ("ディスクに書き込んでいいですか"))) writeAsked(e);
        break;
    case keyF(8): copyPage(e); break;
    case keyF(9): pastePage(e); break;
    case keyShiftF(8):
        if (view) {
            beep();
            break;
        }
        toggleRange(e);
        break;
    case keyShiftF(9):
        if (!edit) {
            beep();
            break;
        }
        pasteRange(e);
        break;
    case keyCtrlF(10): clearPage(e); break;
    case keyCtrlF(1): exportCurrent(e); break;
    case keyCtrlF(2): exportRange(e); break;
    case keyCtrlF(3): importFile(e); break;
    case keyEnter:
        if (edit) hexEntry(e);
        else if (copy) endRange(e);
        break;
    case keyShiftEnter:
        if (edit) textEntry(e);
        break;
    case keyIns:
        if (edit) insertByte(e);
        break;
    case keyDel:
        if (edit) deleteByte(e);
        break;
    case keyShiftF(1):
        globals.textMode = 1 - globals.textMode;
        drawRightPanelTitle(globals.textMode ? "  STRING  " : "   ASCII  ");
        refreshRows(originY + 3, originY + 3);
        drawPage(e);
        break;
    case keyShiftF(7): areaReport(e, false); break;
    case keyShiftF(10): areaReport(e, true); break;
    case keyF(11):
    case keyHome:
        viewers::runPager();
        e.redraw = true;
        break;
    case keyF(12):
    case keyEnd:
        viewers::showHelp(helpTopic(e));
        break;
    case keyEsc:
        if (copy) {
            e.mode = SectorEditorMode::edit;
            e.redraw = true;
            break;
        }
        [[fallthrough]];
    case keyF(10):
        askWriteChanges(e);
        return false;
    default: break;
    }
    return true;
}

}  // namespace

}  // namespace sector

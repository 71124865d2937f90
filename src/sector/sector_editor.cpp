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
#include "screen/command_rules.h"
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

// Shows one disk sector as a page of 16-byte rows and lets the user move, edit and write it back.
// runSectorEditor fills a SectorEditorState through setUpEditor, reads the first sector, then
// loops: redraw if asked, wait for a key, hand it to dispatch, which finds the command in kRules
// and calls its handler. The handlers share that state: top is the first visible row, cursorRow
// counts from the start of the page, and modified marks unsaved edits. Handlers that edit the page
// set modified; moveSector and quit call askWriteChanges before the page is given up.
Globals globals;

// searchRunSectors lives outside Globals, so assigning a fresh Globals does not reach it and it is
// put back separately.
void resetGlobals() {
    globals = Globals{};
    searchRunSectors = kSearchRunSectors;
}

// Reads straight into the page, so it suits the first read, when there is no earlier page to keep.
// moveSector goes through scratch instead.
int16_t readSector(const SectorEditorState& e, uint32_t sector) {
    return disk::absoluteDiskIo(disk::diskRead, e.drive, sector, 1, e.page);
}

int16_t writeSector(const SectorEditorState& e, uint32_t sector) {
    // The text takes at most 46 characters plus the terminator, since a 32-bit sector number
    // prints as up to 8 hex digits.
    char label[64];
    std::snprintf(label, sizeof label, "sector editor: page write at sector 0x%X", static_cast<unsigned>(sector));
    // Stays alive until the write has returned, because it is destroyed after the return
    // expression has been evaluated.
    plat::Operation operation(label);
    return disk::absoluteDiskIo(disk::diskWrite, e.drive, sector, 1, e.page);
}

namespace {

constexpr int kAsk = 10;     // row of questions and entries
constexpr int kReport = 14;  // row of reports
constexpr int kBoxX = 23;

// An answer that does not begin with 'y' counts as no.
bool askYes(const char* message) { return messageBox(kBoxX, kAsk, message, yesNoBox)[0] == 'y'; }
void report(const char* message) { messageBox(kBoxX, kReport, message, reportBox); }

// Byte offset of the cursor in the page. Row 2, column 5 gives 37; cursorRow is a page row, not a
// screen row, so top plays no part.
int offsetOf(const SectorEditorState& e) { return e.cursorRow * 16 + e.cursorCol; }

// Scrolls the visible rows by one: down (the page moves down, a new first
// row) or up (a new last row), and draws the new row.
void scrollDown(SectorEditorState& e) {
    int bottom = originY + e.usable - 3;
    // The two rectangles leave out column 56, which therefore stays put. The caller must have
    // changed e.top already, since the uncovered row is drawn from it.
    scrollRectDown(originX + 1, originY + 7, originX + 55, bottom, 1);
    scrollRectDown(originX + 57, originY + 7, originX + 79, bottom, 1);
    refreshRows(originY + 8, bottom);
    drawSectorRows(e, e.top, 0);
}

void scrollUp(SectorEditorState& e) {
    int bottom = originY + e.usable - 3;
    scrollRectUp(originX + 1, originY + 7, originX + 55, bottom, 1);
    scrollRectUp(originX + 57, originY + 7, originX + 79, bottom, 1);
    refreshRows(originY + 7, bottom - 1);
    // Index visibleRows - 1 is the bottom line of the window. It shows page row top + visibleRows
    // - 1, or blanks when that lies beyond lastRow.
    drawSectorRows(e, e.top, e.visibleRows - 1);
}

// modified is cleared after a successful write and stays set after a failed one, so the page still
// counts as unsaved.
void writeAsked(SectorEditorState& e) {
    if (writeSector(e, *e.current) != 0)
        report(SJ("ディスクに書き込めません"));
    else
        e.modified = false;
}

// The ways to pick a target sector. The chain moves follow the FAT from cluster to cluster, while
// next and prev step through sector numbers regardless of files.
enum class Move { next, prev, jumpDecimal, jumpHex, chainNext, chainPrev };

// A move to another sector; COPY refuses it in the command table (the
// arrows reach it only in VIEW).
void moveSector(SectorEditorState& e, Move how, bool toPageEnd) {
    // Comes before the target is known, so the question is put even if the jump is then cancelled
    // or refused. On those paths the page stays, and a declined change remains marked as modified.
    askWriteChanges(e);
    const disk::DriveParams& dp = *e.dp;
    const uint32_t cur = *e.current;
    const uint32_t last = disk::lastSector(dp);
    // Starting from the current sector makes "nowhere to go" the default: a case that finds no
    // target leaves n alone, and the target == cur test below ends the move without a message.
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
        // Negative results other than the cancel value become a number above any 32-bit sector, so
        // the range check below refuses them instead of the cast wrapping them round.
        if (n < 0) n = kNoSuchSector;
        break;
    }
    case Move::chainNext:
        // Sectors before the data area belong to no cluster, so a chain move from there does
        // nothing.
        if (cur >= dp.firstDataSector) {
            fatfmt::Cluster k = disk::sectorCluster(dp, cur);
            uint32_t inCluster = (cur - dp.firstDataSector) % disk::sectorsPerCluster(dp);
            // Inside a cluster the chain is simply the next sector. With data starting at 100 and
            // 4 sectors per cluster, sector 105 has index 1 and leads to 106; sector 107 has index
            // 3, the highest, so the FAT must give the next cluster.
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
                // Going back enters the previous cluster at its last sector, the mirror of
                // chainNext entering at the first. The end mark here means no predecessor, and n
                // stays as it was.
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
    // Also covers a jump to the sector already shown: it is not read again, so unsaved edits in
    // the page survive.
    if (target == cur) return;
    // Read aside first: a failed read leaves the page as it was.
    if (disk::absoluteDiskIo(disk::diskRead, e.drive, target, 1, e.scratch) != 0) {
        report(SJ("ディスクを読み込めません"));
        return;
    }
    std::memcpy(e.page, e.scratch, static_cast<size_t>(e.bytesPerSector));
    *e.current = target;
    // The new page opens at its first byte, unless toPageEnd moves the window below.
    e.top = 0;
    e.cursorRow = 0;
    e.cursorCol = 0;
    if (toPageEnd) {
        // For 512-byte sectors lastRow is 31 and the window starts at row 15. For 256-byte sectors
        // lastRow is 15, and the result of -1 is raised to 0.
        int end = e.lastRow - 16;
        if (end < 0) end = 0;
        e.top = end;
        e.cursorRow = end;
    }
    // The page now holds what was read from the disk, so edits the user declined to write are gone
    // and the flag must go with them.
    e.modified = false;
    e.redraw = true;
}

void cursorUp(SectorEditorState& e) {
    // VIEW has no cursor, so the arrow moves the window itself. The other modes move the cursor
    // and scroll when it would leave the window.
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
        // top changes before scrollDown, which draws the row that top now names.
        --e.top;
        e.cursorRow = e.top;
        scrollDown(e);
    }
}

void cursorDown(SectorEditorState& e) {
    if (e.mode == SectorEditorMode::view) {
        if (e.top < e.lastRow) {
            ++e.top;
            scrollUp(e);
        }
        return;
    }
    // Moves within the window while there is a row below. On the window's last line the next
    // branch scrolls instead, and on lastRow neither runs.
    if (e.cursorRow < e.top + e.visibleRows - 1 && e.cursorRow < e.lastRow) {
        ++e.cursorRow;
    } else if (e.cursorRow < e.lastRow) {
        ++e.top;
        ++e.cursorRow;
        scrollUp(e);
    }
}

void cursorRight(SectorEditorState& e, bool chain) {
    if (e.mode == SectorEditorMode::view) {
        // In VIEW the key works in two stages: first to the lower part of the page, then to the
        // next sector. With lastRow 31 and 16 visible rows the first press sets top to 15. If the
        // window is taller than the page the difference is negative, and the first press already
        // changes the sector.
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
        // The wrap to the next row scrolls only when the cursor has passed the window's last line,
        // and by one row at a time.
        if (e.cursorRow > e.top + e.visibleRows - 1) {
            ++e.top;
            scrollUp(e);
        }
    } else {
        // Undoes the step past column 15 on the last row, so the cursor stops on the page's last
        // byte.
        e.cursorCol = 15;
    }
}

void cursorLeft(SectorEditorState& e, bool chain) {
    if (e.mode == SectorEditorMode::view) {
        if (e.top > 0) {
            e.top = 0;
            drawPage(e);
        } else {
            // Asks for the end of the page, so that moving backwards through sectors continues
            // from the lower part of the previous one.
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
        // Restores column 0 after the decrement to -1, holding the cursor on the page's first
        // byte.
        e.cursorCol = 0;
    }
}

void pageDown(SectorEditorState& e) {
    // Stops when no row lies below the window. With lastRow 31 and 16 visible rows, top goes from
    // 0 to 16, and the next press finds 32 > 31 and does nothing.
    if (e.top + e.visibleRows > e.lastRow) return;
    e.top += e.visibleRows;
    drawPage(e);
    if (e.mode == SectorEditorMode::edit) {
        e.cursorRow += e.visibleRows;
        // On a short last window the cursor's line may have no data; it then goes to the window's
        // first row, which exists because of the test above.
        if (e.cursorRow > e.lastRow) e.cursorRow = e.top;
    }
}

void pageUp(SectorEditorState& e) {
    if (e.top <= 0) return;
    e.top = e.top - e.visibleRows <= 0 ? 0 : e.top - e.visibleRows;
    drawPage(e);
    // The cursor keeps its line in the window except when top reaches 0, where it goes to row 0.
    // With 16 visible rows, top 20 and cursor row 25 become 4 and 9; top 10 gives 0 for both.
    if (e.mode == SectorEditorMode::edit) e.cursorRow = e.top == 0 ? 0 : e.cursorRow - e.visibleRows;
}

void toggleEdit(SectorEditorState& e) {
    switch (e.mode) {
    case SectorEditorMode::view:
        e.mode = SectorEditorMode::edit;
        // The cursor starts on the first visible byte, because VIEW may have scrolled away from
        // its old row.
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

void hexEntry(SectorEditorState& e) {
    char text[4] = {};
    int off = offsetOf(e);
    // The entry opens with the byte's present value, so confirming it unchanged writes the same
    // byte back, though the page is still marked as modified.
    byteToHex(e.page[off], text);
    if (editLine(kBoxX, kAsk, SJ("データを変更します。１６進で入力して下さい。"), 2, text) == -1) return;
    // hexPairToByte is given upper-case digits whichever case was typed.
    for (int i = 0; i < 2; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    e.page[off] = hexPairToByte(text);
    drawPage(e);
    e.modified = true;
}

void textEntry(SectorEditorState& e) {
    int y = originY + 7 + (e.cursorRow - e.top);
    // The entry covers up to 16 bytes from the cursor, running on into the next row. At column 10
    // that is 6 bytes here and 10 below. Without a visible next row n stays at 6, which also keeps
    // the copy inside the page on its last row.
    int n = 16 - e.cursorCol;
    if (rowVisible(e, e.cursorRow)) setAttrRun(originX + 57 + e.cursorCol, y, colCursor, n);
    if (e.cursorCol > 0 && e.cursorRow < e.top + e.visibleRows - 1 && e.cursorRow < e.lastRow) {
        if (rowVisible(e, e.cursorRow + 1)) setAttrRun(originX + 57, y + 1, colCursor, e.cursorCol);
        n = 16;
    }
    const char* answer = messageBox(15, kAsk, SJ("反転部のデータを変更します。漢字も使用できます。"), n);
    // A short answer changes just the bytes it covers, and an empty one changes nothing and leaves
    // modified alone.
    size_t len = strnlen(answer, static_cast<size_t>(n));
    if (len > 0) {
        std::memcpy(e.page + offsetOf(e), answer, len);
        e.modified = true;
    }
    // Runs after an empty answer too, since the highlighted run has to be painted over.
    drawPage(e);
}

void insertByte(SectorEditorState& e) {
    int off = offsetOf(e);
    // The page keeps its size, so its last byte drops out. The count is what remains after the
    // cursor: in a 512-byte sector it is 1 at offset 510 and 0 at offset 511, where the byte is
    // just zeroed.
    std::memmove(e.page + off + 1, e.page + off, static_cast<size_t>(e.bytesPerSector - off - 1));
    e.page[off] = 0;
    e.modified = true;
    drawPage(e);
}

void deleteByte(SectorEditorState& e) {
    int off = offsetOf(e);
    std::memmove(e.page + off, e.page + off + 1, static_cast<size_t>(e.bytesPerSector - off - 1));
    // The bytes after the cursor have moved down by one, and the place freed at the end is filled
    // with zero.
    e.page[e.bytesPerSector - 1] = 0;
    e.modified = true;
    drawPage(e);
}

// Shift+F7 (size) and Shift+F10 (owner).
void areaReport(SectorEditorState& e, bool owner) {
    const disk::DriveParams& dp = *e.dp;
    const uint32_t s = *e.current;
    // The areas are tested in disk order, so each test relies on the one before. Past the third, s
    // lies in the data area and the subtraction for k cannot wrap.
    if (s < dp.reservedSectors) return report(SJ("このｾｸﾀ は予約ｾｸﾀ です"));
    if (s < dp.firstDirSector) return report(SJ("このｾｸﾀ はＦＡＴ領域です"));
    if (s < dp.firstDataSector) return report(SJ("このｾｸﾀ はルートディレクトリ領域です"));
    const fatfmt::Cluster u = disk::sectorCluster(dp, s);
    const uint32_t k = (s - dp.firstDataSector) % disk::sectorsPerCluster(dp);
    // The size test must come before the lookup, or a FAT table shorter than the cluster number
    // would be read past its end. A zero entry is a free cluster, owned by nothing.
    if (u < 2 || u > dp.highestCluster || e.fat->entry.size() <= u || e.fat->entry[u] == 0)
        return report(SJ("このｾｸﾀ は何にも属しません"));
    const fatfmt::Cluster h = disk::chainHead(*e.fat, u);
    if (owner) {
        char text[64] = {};
        const disk::OwnerResult found = disk::findOwner(*e.session, h, text);
        // A negative code ends the report, with a message only when the result carries a memory
        // tag; zero means that no owner was found.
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
    // Whole clusters before this one, then the part within it. With 4 sectors of 512 bytes, 2
    // steps and k = 1, the base is 4096. VIEW counts the current sector whole, giving 5120; with
    // the cursor at offset 31 the other modes give 4096 + 512 + 32 = 4640.
    uint64_t size = steps * spc * bps;
    if (e.mode == SectorEditorMode::view)
        size += (k + 1) * bps;
    else
        size += k * bps + static_cast<uint64_t>(offsetOf(e)) + 1;
    char digits[24];
    // formatDecimal returns the number of digits, which is the index where the terminator belongs.
    digits[formatDecimal(static_cast<uint32_t>(size), digits)] = 0;
    std::string message = SJS("このセクタ（カーソル位置）までのサイズは");
    message += digits;
    message += SJS(" です。");
    report(message.c_str());
}

const char* helpTopic(const SectorEditorState& e) {
    switch (e.mode) {
    case SectorEditorMode::edit: return "sec/edit";
    case SectorEditorMode::copy: return "sec/copy";
    default: return "sector";
    }
}

// Declared ahead because the main loop below calls it, while its body needs the command table
// further down.
bool dispatch(SectorEditorState& e, uint8_t code);

}  // namespace

// Returns no verdict, so callers go on whether the user agreed, declined or the write failed. An
// unmodified page raises no question.
void askWriteChanges(SectorEditorState& e) {
    if (!e.modified) return;
    if (askYes(SJ("変更された内容をディスクに書き込んでいいですか"))) writeAsked(e);
}

void setUpEditor(SectorEditorState& e, disk::DriveSession& session, uint32_t& currentSector,
                 plat::AlignedBuffer& scratch) {
    disk::DriveParams& dp = session.dp;
    const size_t need = static_cast<size_t>(dp.bytesPerSector) + 1;
    // One byte more than a sector. e.scratch is taken from this buffer, so the caller must keep it
    // alive as long as the state.
    scratch.allocate(need);  // empty when memory is short: checked by the caller
    e = SectorEditorState{};
    e.session = &session;
    e.drive = session.drive;
    e.dp = &dp;
    e.current = &currentSector;
    e.fat = &session.fat;
    e.page = session.work.sectorBuffer.data();
    e.copyBuffer = session.work.secondSectorBuffer.data();
    e.scratch = scratch.data();
    e.bytesPerSector = dp.bytesPerSector;
    // Index of the last 16-byte row, not the row count: 31 for 512-byte sectors.
    e.lastRow = dp.bytesPerSector / 16 - 1;
    e.usable = usableRows;
    e.visibleRows = usableRows - 9;
    // A very small screen would give zero or fewer rows, and the paging and scrolling sums need at
    // least one.
    if (e.visibleRows < 1) e.visibleRows = 1;
    // This zero sits just past the sector's last byte, so sectorBuffer must hold at least
    // bytesPerSector + 1 bytes.
    e.page[e.bytesPerSector] = 0;
}

void redrawAtNewSize(SectorEditorState& e) {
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
    // The cursor is painted here only while the main loop is waiting for a key, the state in which
    // it had been showing.
    if (waitingForCommand()) paintCursor(e, true);
}

void runSectorEditor(disk::DriveSession& session, uint32_t& currentSector) {
    SectorEditorState e;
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
    // Holds a reference to e and is declared after it, so it is destroyed first and cannot redraw
    // from a dead state. It comes after the first read, when the page has contents to draw.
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
        // The cursor's colour is taken off at its old position before a command can move it or
        // scroll the rows.
        paintCursor(e, false);
        // The command table has no rows for Shift+Up and Shift+Down, so they are turned into the
        // page keys before the lookup.
        if (code == keyShiftUp) code = keyPgUp;
        if (code == keyShiftDown) code = keyPgDn;
        if (!dispatch(e, code)) return;
    }
}

namespace {

// The editor's commands, one for each thing a key can make it do.
enum class Command : uint8_t {
    cursorUp, cursorDown, cursorRight, cursorLeft, chainRight, chainLeft, pageDown, pageUp,
    viewEdit, forward, back, jump, chainForward, chainBack, hexJump,
    search, repeat, searchBack, repeatBack, byteRight, byteDown, byteLeft, byteUp,
    write, copy, paste, copyRange, pasteRange, init, fileOut, rangeOut, fileIn,
    hexEntry, endRange, textEntry, insertByte, deleteByte, textMode, size, owner,
    pager, help, leaveCopy, quit,
};

// One row of the command table: the key, its command and the verdicts in
// VIEW, EDIT and COPY. A key may stand for two commands (Enter, Esc): the
// row that runs in the mode is taken, and when none runs the first row's
// verdict holds.
struct CommandRule {
    uint8_t code;
    Command command;
    Verdict view, edit, copy;
};

// Short names that keep the three verdict columns of the table aligned and readable.
constexpr Verdict R = Verdict::run, B = Verdict::beep, I = Verdict::ignore;

// Enter and Esc have two rows each, and in no mode do both rows run, so the lookup is never
// ambiguous. A new row for a key already listed must keep to that.
const CommandRule kRules[] = {
    //  key               command                 VIEW EDIT COPY
    {keyUp, Command::cursorUp, R, R, R},
    {keyDown, Command::cursorDown, R, R, R},
    {keyRight, Command::cursorRight, R, R, R},
    {keyLeft, Command::cursorLeft, R, R, R},
    {keyShiftRight, Command::chainRight, R, I, I},
    {keyShiftLeft, Command::chainLeft, R, I, I},
    {keyPgDn, Command::pageDown, R, R, R},
    {keyPgUp, Command::pageUp, R, R, R},
    {keyF(1), Command::viewEdit, R, R, R},
    {keyF(2), Command::forward, R, R, B},
    {keyF(3), Command::back, R, R, B},
    {keyF(4), Command::jump, R, R, B},
    {keyShiftF(2), Command::chainForward, R, R, B},
    {keyShiftF(3), Command::chainBack, R, R, B},
    {keyShiftF(4), Command::hexJump, R, R, B},
    {keyF(5), Command::search, R, R, B},
    {keyF(6), Command::repeat, R, R, B},
    {keyShiftF(5), Command::searchBack, R, R, B},
    {keyShiftF(6), Command::repeatBack, R, R, B},
    {keyAltRight, Command::byteRight, B, R, B},
    {keyAltDown, Command::byteDown, B, R, B},
    {keyAltLeft, Command::byteLeft, B, R, B},
    {keyAltUp, Command::byteUp, B, R, B},
    {keyF(7), Command::write, R, R, B},
    {keyF(8), Command::copy, R, R, R},
    {keyF(9), Command::paste, R, R, R},
    {keyShiftF(8), Command::copyRange, B, R, R},
    {keyShiftF(9), Command::pasteRange, B, R, B},
    {keyCtrlF(10), Command::init, R, R, R},
    {keyCtrlF(1), Command::fileOut, R, R, R},
    {keyCtrlF(2), Command::rangeOut, R, R, R},
    {keyCtrlF(3), Command::fileIn, R, R, R},
    {keyEnter, Command::hexEntry, I, R, I},
    {keyEnter, Command::endRange, I, I, R},
    {keyShiftEnter, Command::textEntry, I, R, I},
    {keyIns, Command::insertByte, I, R, I},
    {keyDel, Command::deleteByte, I, R, I},
    {keyShiftF(1), Command::textMode, R, R, R},
    {keyShiftF(7), Command::size, R, R, R},
    {keyShiftF(10), Command::owner, R, R, R},
    {keyF(11), Command::pager, R, R, R},
    {keyHome, Command::pager, R, R, R},
    {keyF(12), Command::help, R, R, R},
    {keyEnd, Command::help, R, R, R},
    {keyEsc, Command::quit, R, R, I},
    {keyEsc, Command::leaveCopy, I, I, R},
    {keyF(10), Command::quit, R, R, R},
};

Verdict verdictIn(const SectorEditorState& e, const CommandRule& rule) {
    switch (e.mode) {
    case SectorEditorMode::edit: return rule.edit;
    case SectorEditorMode::copy: return rule.copy;
    default: return rule.view;
    }
}

// One command; false when the editor is to be left. The table decides
// whether it runs in the editor's mode.
bool dispatch(SectorEditorState& e, uint8_t code) {
    const CommandRule* rule = runningRule(kRules, code, [&e](const CommandRule& r) { return verdictIn(e, r); });
    // With no row to run, the key does nothing here and the editor stays open.
    if (!rule) return true;
    switch (rule->command) {
    case Command::cursorUp: cursorUp(e); break;
    case Command::cursorDown: cursorDown(e); break;
    case Command::cursorRight: cursorRight(e, false); break;
    case Command::cursorLeft: cursorLeft(e, false); break;
    case Command::chainRight: cursorRight(e, true); break;
    case Command::chainLeft: cursorLeft(e, true); break;
    case Command::pageDown: pageDown(e); break;
    case Command::pageUp: pageUp(e); break;
    case Command::viewEdit: toggleEdit(e); break;
    case Command::forward: moveSector(e, Move::next, false); break;
    case Command::back: moveSector(e, Move::prev, false); break;
    case Command::jump: moveSector(e, Move::jumpDecimal, false); break;
    case Command::chainForward: moveSector(e, Move::chainNext, false); break;
    case Command::chainBack: moveSector(e, Move::chainPrev, false); break;
    case Command::hexJump: moveSector(e, Move::jumpHex, false); break;
    case Command::search: sectorSearch(e, 1, false); break;
    case Command::repeat: sectorSearch(e, 1, true); break;
    case Command::searchBack: sectorSearch(e, -1, false); break;
    case Command::repeatBack: sectorSearch(e, -1, true); break;
    case Command::byteRight: byteSearch(e, 1, true); break;
    case Command::byteDown: byteSearch(e, 1, false); break;
    case Command::byteLeft: byteSearch(e, -1, true); break;
    case Command::byteUp: byteSearch(e, -1, false); break;
    case Command::write:
        if (askYes(SJ("ディスクに書き込んでいいですか"))) writeAsked(e);
        break;
    case Command::copy: copyPage(e); break;
    case Command::paste: pastePage(e); break;
    case Command::copyRange: toggleRange(e); break;
    case Command::pasteRange: pasteRange(e); break;
    case Command::init: clearPage(e); break;
    case Command::fileOut: exportCurrent(e); break;
    case Command::rangeOut: exportRange(e); break;
    case Command::fileIn: importFile(e); break;
    case Command::hexEntry: hexEntry(e); break;
    case Command::endRange: endRange(e); break;
    case Command::textEntry: textEntry(e); break;
    case Command::insertByte: insertByte(e); break;
    case Command::deleteByte: deleteByte(e); break;
    case Command::textMode:
        // Flips between 0 and 1, and the title below is then chosen from the new value.
        globals.textMode = 1 - globals.textMode;
        drawRightPanelTitle(globals.textMode ? "  STRING  " : "   ASCII  ");
        refreshRows(originY + 3, originY + 3);
        drawPage(e);
        break;
    case Command::size: areaReport(e, false); break;
    case Command::owner: areaReport(e, true); break;
    case Command::pager:
        viewers::runPager();
        e.redraw = true;
        break;
    case Command::help: viewers::showHelp(helpTopic(e)); break;
    case Command::leaveCopy:
        // Esc goes back to EDIT, whereas F1 in toggleEdit leaves COPY for VIEW. The full redraw
        // also removes the range mark.
        e.mode = SectorEditorMode::edit;
        e.redraw = true;
        break;
    case Command::quit:
        // The question comes before leaving, while the page is still in the session's buffer.
        askWriteChanges(e);
        return false;
    }
    return true;
}

}  // namespace

}  // namespace sector

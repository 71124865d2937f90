// The FAT editor: start and end, the key loop, the letter tables and the one
// command switch over every mode and activity, Write, Quit, help and pager.
#include "fat/fat_editor.h"

#include <cstring>
#include <new>

#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "screen/boxes.h"
#include "screen/command_keys.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace fat {

using namespace screen;

int allocationsLeft = -1;

const char* message(int n) {
    switch (n) {
    case 0: return SJ("メモリー不足です。");
    case 1: return SJ("チェックは終了しました。");
    case 2: return SJ("検索（後方↓）したいクラスタ番号を１６進で入力して下さい");
    case 3: return SJ("不正な入力です。");
    case 4: return SJ("見つかりません。");
    case 5: return SJ("検索（前方↑）したいクラスタ番号を１６進で入力して下さい");
    case 6: return SJ("データを変更します。１６進で入力して下さい。");
    case 7: return SJ("未使用のクラスタを指定してください。");
    case 8: return SJ("このｸﾗｽﾀはすでにCHAIN されてます。");
    case 9: return SJ("未使用のｸﾗｽﾀまたは最終ｸﾗｽﾀをｽﾀｰﾄのｸﾗｽﾀとしてください。");
    case 10: return SJ("ジャンプしたいクラスタの番号を１６進で入力して下さい。");
    case 11: return SJ("このクラスタは何にも属しません。");
    case 12: return SJ("ディスクに書き込んでいいですか");
    case 13: return SJ("ディスクに書き込めません。");
    case 14: return SJ("スタートのクラスタの番号を１６進で入力して下さい。");
    case 15: return SJ("終わりのクラスタの番号を１６進で入力して下さい。");
    case 16: return SJ("変更された内容をディスクに書き込んでいいですか？");
    case 17: return SJ("CHAIN されたクラスタを指定して下さい。");
    case 18: return SJ("このCHAIN は既にファイルなどに属しています。");
    case 19: return SJ("ディレクトリに登録したいファイル名を入力して下さい。");
    case 20: return SJ("ファイルの場合Yes,ディレクトリの場合Noと答えて下さい。");
    case 21: return SJ("ディレクトリへの登録は失敗しました。");
    case 22: return SJ("ディレクトリへ登録しました。");
    case 23: return SJ("チェックを中止しました。");
    case 24: return SJ("テンポラリファイル名を入力して下さい。");
    case 25: return SJ("テンポラリファイルがオープンできません。");
    case 26: return SJ("FATをすべてｸﾘｱします。よろしいですか？");
    case 27: return SJ("このクラスタを含むFAT のCHAIN を消去していいですか？");
    default: return "";
    }
}

void report(int x, int y, const char* text) { messageBox(x, y, text, 0); }

bool askYes(int x, int y, const char* text) { return messageBox(x, y, text, -1)[0] == 'y'; }

const char* askText(int x, int y, const char* text, int maxLen) { return messageBox(x, y, text, maxLen); }

int32_t askClusterNumber(const FatEditorState& st, int n) {
    const char* answer = askText(kBoxX, kAskRow, message(n), st.promptWidth);
    if (answer[0] == 0) return -1;
    return hexToWord(answer);
}

bool writeFatReported(FatEditorState& st) {
    st.dump.bufferHolds = false;
    plat::Operation operation("FAT editor: Write");
    if (disk::writeFat(st.drive, *st.dp, *st.fat) < 0) {
        report(kBoxX, kReportRow, message(13));
        return false;
    }
    st.fatEdited = false;
    return true;
}

namespace {

template <typename T>
std::unique_ptr<T[]> allocateArray(size_t n) {
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

const char* helpTopic(const FatEditorState& st) {
    if (st.activity == Activity::Chain) return "fat/chain";
    return st.viewMode == ViewMode::View ? "fat/view" : "fat/edit";
}

void toggleView(FatEditorState& st) {
    if (st.viewMode == ViewMode::View) {
        st.viewMode = ViewMode::Edit;
        st.cursorRow = st.topRow;
        st.cursorCol = 0;
    } else {
        st.viewMode = ViewMode::View;
    }
    drawModeWord(st);
    refreshRows(originY + 4, originY + 4);
}

void writeCommand(FatEditorState& st) {
    if (askYes(kBoxX, kAskRow, message(12))) writeFatReported(st);
}

void quitCommand(FatEditorState& st) {
    // A chain being built still has its open end at 0: take it back first.
    if (st.activity == Activity::Chain) cancelChain(st);
    if (st.dump.shown) restoreDumpFrame(st);
    if (st.fatEdited && askYes(kBoxX, kAskRow, message(16))) writeFatReported(st);
    st.quit = true;
}

// Edit mode for the commands that switch to it themselves (F2, F9).
void enterEdit(FatEditorState& st) {
    if (st.viewMode == ViewMode::Edit) return;
    st.viewMode = ViewMode::Edit;
    st.cursorRow = st.topRow;
    st.cursorCol = 0;
    drawModeWord(st);
    refreshRows(originY + 4, originY + 4);
}

void sectorCommand(FatEditorState& st) {
    openSectorEditor(st);
    // The sector editor's export and import read the FAT again: a chain
    // whose links are gone is left as it stands.
    if (st.activity == Activity::Chain && !chainLinksHold(st)) dropChain(st);
}

}  // namespace

// One command. Refusals by mode and activity are decided here.
void dispatch(FatEditorState& st, uint8_t code) {
    const bool view = st.viewMode == ViewMode::View;
    const bool chain = st.activity == Activity::Chain;
    switch (code) {
    case keyUp: lineUp(st); break;
    case keyDown: lineDown(st); break;
    case keyLeft:
        if (!view) cellLeft(st);
        break;
    case keyRight:
        if (!view) cellRight(st);
        break;
    case keyShiftUp:
    case keyPgUp: pageUp(st); break;
    case keyShiftDown:
    case keyPgDn: pageDown(st); break;
    case keyShiftLeft: chainStep(st, -1); break;
    case keyShiftRight: chainStep(st, 1); break;
    case keyCtrlUp:
        if (st.dump.shown) scrollDump(st, -1);
        break;
    case keyCtrlDown:
        if (st.dump.shown) scrollDump(st, 1);
        break;
    case keyCtrlLeft: freeStep(st, -1); break;
    case keyCtrlRight: freeStep(st, 1); break;
    case keyAltLeft: valueSearch(st, -1); break;
    case keyAltRight: valueSearch(st, 1); break;
    case keyEnd:
    case keyF(12): viewers::showHelp(helpTopic(st)); break;
    case keyEsc:
        if (chain)
            cancelChain(st);
        else
            quitCommand(st);
        break;
    case keyBackspace:
        if (!chain)
            beep();
        else if (!view)
            takeBack(st);
        break;
    case keyEnter:
        if (view)
            beep();
        else if (chain)
            addCluster(st);
        else
            editEntry(st);
        break;
    case keyShiftEnter:
        if (chain && !view) addRun(st);
        break;
    case keyHome:
    case keyF(11): viewers::runPager(); break;
    case keyF(1):
        if (st.activity == Activity::Plain) toggleView(st);
        break;
    case keyF(2):
        if (chain) break;
        enterEdit(st);
        toggleTrace(st);
        break;
    case keyF(3):
        if (view)
            beep();
        else
            chainKey(st);
        break;
    case keyF(4):
        if (view)
            beep();
        else
            jump(st);
        break;
    case keyF(5):
        if (view)
            beep();
        else if (!chain)
            makeRootEntry(st);
        break;
    case keyF(6):
        if (view)
            beep();
        else
            sectorCommand(st);
        break;
    case keyF(7):
        if (!chain) writeCommand(st);
        break;
    case keyF(8):
        if (view)
            beep();
        else
            toggleDump(st);
        break;
    case keyF(9):
        if (chain) break;
        enterEdit(st);
        startCheck(st);
        break;
    case keyF(10): quitCommand(st); break;
    case keyShiftF(1):
        if (st.dump.shown) toggleDumpTextMode(st);
        break;
    case keyShiftF(2):
        if (!view && !chain) copyChainToFile(st);
        break;
    case keyShiftF(3): switchLayout(st); break;
    case keyShiftF(4):
        if (view || chain)
            beep();
        else
            deleteChain(st);
        break;
    case keyShiftF(10):
        if (view)
            beep();
        else
            findChainOwner(st);
        break;
    case keyCtrlF(7):
        if (!chain) auditVolume(st);
        break;
    case keyCtrlF(10):
        if (!chain) clearFat(st);
        break;
    default: break;
    }
}

// Sets up a fresh editor on the session. False when memory is short (M0
// was shown).
bool setUpEditor(FatEditorState& st, disk::DriveSession& session, Cluster startCluster) {
    st = FatEditorState{};
    st.session = &session;
    st.drive = session.drive;
    st.dp = &session.dp;
    st.fat = &session.fat;
    // The table as the menu read it: highest + 2 words, width and marks.
    if (st.fat->entry.size() != static_cast<size_t>(session.dp.highestCluster) + 2 ||
        st.fat->highest != session.dp.highestCluster)
        disk::allocateFat(session.dp, *st.fat);
    st.highest = st.fat->highest;
    st.width = st.fat->width;
    st.endMark = st.fat->endMark;
    st.badMark = st.fat->badMark;
    st.H = usableRows;
    setHexLayout(st);
    st.layout.gridRows = static_cast<uint16_t>(st.H > 9 ? st.H - 8 : 1);
    st.promptWidth = st.highest >= 0x1000 ? 4 : st.highest >= 0x100 ? 3 : st.highest >= 0x10 ? 2 : 1;

    st.chainCapacity = static_cast<size_t>(st.highest) + 2;
    st.chain = allocateArray<Cluster>(st.chainCapacity);
    // The colour map for the largest grid: every row the screen can give the
    // grid, in the map layout.
    st.colourMapSize = static_cast<size_t>(st.layout.gridRows) * 40;
    if (st.chain) st.colourMap = allocateArray<uint8_t>(st.colourMapSize);
    if (!st.chain || !st.colourMap) {
        report(kBoxX, kReportRow, message(0));
        return false;
    }
    st.chain[0] = st.endMark;
    if (startCluster >= 2) {
        st.viewMode = ViewMode::Edit;
        st.cursorRow = st.topRow = static_cast<uint16_t>(startCluster / 8);
        st.cursorCol = static_cast<uint16_t>(startCluster % 8);
    }
    return true;
}

// One turn of the loop.
void loopTurn(FatEditorState& st) {
    if (st.redrawAll) {
        drawWholeScreen(st);
        st.redrawAll = false;
    }
    const bool edit = st.viewMode == ViewMode::Edit;
    if (edit) {
        if (st.activity == Activity::Trace) followCursor(st);
        paintCursor(st, true);
        if (st.activity == Activity::Trace || st.activity == Activity::Chain) drawActivityValues(st);
    }
    if (st.dump.shown) updateDump(st);
    uint8_t code = 0;
    if (st.activity == Activity::Check)
        checkCursorCluster(st);
    else
        code = waitCommand(kFatCommandKeys);
    // The cursor cell gets its own colour back.
    if (edit) paintCursor(st, false);
    if (st.activity == Activity::Check) {
        continueCheck(st);
        return;
    }
    if (code != 0) dispatch(st, code);
}

void redrawAtNewSize(FatEditorState& st) {
    st.H = usableRows;
    const auto rows = static_cast<uint16_t>(st.H > 9 ? st.H - 8 : 1);
    // The colour map covers every row the grid can have now.
    const size_t need = static_cast<size_t>(rows) * 40;
    if (need > st.colourMapSize) {
        if (auto map = allocateArray<uint8_t>(need)) {
            st.colourMap = std::move(map);
            st.colourMapSize = need;
        }
    }
    st.layout.gridRows = rows;
    if (st.dump.shown) {
        const DumpGeometry g = dumpGeometry(rows);
        st.layout.gridRows = g.gridRows;
        st.dump.top = g.dumpTop;
        st.dump.rows = g.dumpRows;
    }
    if (st.cursorRow >= st.topRow + st.layout.gridRows)
        st.topRow = static_cast<uint16_t>(st.cursorRow - st.layout.gridRows + 1);
    if (st.cursorRow < st.topRow) st.topRow = st.cursorRow;
    const bool dump = st.dump.shown;
    if (st.handedOff) st.dump.shown = false;
    drawWholeScreen(st);
    st.dump.shown = dump;
    st.redrawAll = false;
    if (st.handedOff) return;
    if (st.viewMode == ViewMode::Edit) {
        if (waitingForCommand() || st.activity == Activity::Check) paintCursor(st, true);
        if (st.activity == Activity::Trace || st.activity == Activity::Chain) drawActivityValues(st);
    }
    if (st.dump.shown) {
        st.dump.bufferHolds = false;
        updateDump(st);
    }
}

void runFatEditor(disk::DriveSession& session, Cluster startCluster) {
    FatEditorState st;
    if (!setUpEditor(st, session, startCluster)) return;
    RedrawOnResize redrawn([&st] { redrawAtNewSize(st); });
    while (!st.quit) loopTurn(st);
}

}  // namespace fat

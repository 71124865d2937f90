// The FAT editor: start and end, the key loop, the command table of what
// each mode and activity lets run, the one switch of commands, Write, Quit,
// help and pager.
#include "fat/fat_editor.h"

#include <cstring>
#include <new>

#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "screen/boxes.h"
#include "screen/command_keys.h"
#include "screen/command_rules.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace fat {

using namespace screen;

// Runs an interactive editor over the session's FAT, from setup to quit. runFatEditor prepares one
// FatEditorState and then repeats loopTurn, which redraws if asked, shows the cursor and dump
// panel, and either waits for a key or checks one cluster. A key goes to dispatch, where kRules
// and verdictIn decide from the view mode and activity whether its command runs. Commands share
// their results through the state: redrawAll asks for a redraw next turn, fatEdited marks changes
// not yet written, and quit ends the loop. A resize enters separately through redrawAtNewSize,
// even while a key is awaited.
int allocationsLeft = -1;

const char* message(Message m) {
    switch (m) {
    case Message::noMemory: return SJ("メモリー不足です。");
    case Message::checkFinished: return SJ("チェックは終了しました。");
    case Message::askSearchDown: return SJ("検索（後方↓）したいクラスタ番号を１６進で入力して下さい");
    case Message::badInput: return SJ("不正な入力です。");
    case Message::notFound: return SJ("見つかりません。");
    case Message::askSearchUp: return SJ("検索（前方↑）したいクラスタ番号を１６進で入力して下さい");
    case Message::askNewValue: return SJ("データを変更します。１６進で入力して下さい。");
    case Message::chooseFree: return SJ("未使用のクラスタを指定してください。");
    case Message::alreadyChained: return SJ("このｸﾗｽﾀはすでにCHAIN されてます。");
    case Message::chooseChainStart: return SJ("未使用のｸﾗｽﾀまたは最終ｸﾗｽﾀをｽﾀｰﾄのｸﾗｽﾀとしてください。");
    case Message::askJump: return SJ("ジャンプしたいクラスタの番号を１６進で入力して下さい。");
    case Message::belongsToNothing: return SJ("このクラスタは何にも属しません。");
    case Message::askWrite: return SJ("ディスクに書き込んでいいですか");
    case Message::cannotWrite: return SJ("ディスクに書き込めません。");
    case Message::askCheckFirst: return SJ("スタートのクラスタの番号を１６進で入力して下さい。");
    case Message::askCheckLast: return SJ("終わりのクラスタの番号を１６進で入力して下さい。");
    case Message::askWriteChanges: return SJ("変更された内容をディスクに書き込んでいいですか？");
    case Message::chooseChained: return SJ("CHAIN されたクラスタを指定して下さい。");
    case Message::chainOwned: return SJ("このCHAIN は既にファイルなどに属しています。");
    case Message::askFileName: return SJ("ディレクトリに登録したいファイル名を入力して下さい。");
    case Message::askFileOrDirectory: return SJ("ファイルの場合Yes,ディレクトリの場合Noと答えて下さい。");
    case Message::registerFailed: return SJ("ディレクトリへの登録は失敗しました。");
    case Message::registered: return SJ("ディレクトリへ登録しました。");
    case Message::checkStopped: return SJ("チェックを中止しました。");
    case Message::askTempName: return SJ("テンポラリファイル名を入力して下さい。");
    case Message::cannotOpenTemp: return SJ("テンポラリファイルがオープンできません。");
    case Message::askClearFat: return SJ("FATをすべてｸﾘｱします。よろしいですか？");
    case Message::askDeleteChain: return SJ("このクラスタを含むFAT のCHAIN を消去していいですか？");
    }
    // Reached only by a value without a case above; the caller then gets an empty text instead of
    // a null pointer.
    return "";
}

void report(int x, int y, const char* text) { messageBox(x, y, text, reportBox); }

// Only an answer starting with a small y is a yes; anything else counts as no, so an abandoned
// question changes nothing.
bool askYes(int x, int y, const char* text) { return messageBox(x, y, text, yesNoBox)[0] == 'y'; }

const char* askText(int x, int y, const char* text, int maxLen) { return messageBox(x, y, text, maxLen); }

// An empty answer gives -1, which lies outside the 16-bit cluster numbers, so a caller can tell it
// from an entered 0. The result is not checked against the highest cluster: the caller does that,
// as startCheck does.
int32_t askClusterNumber(const FatEditorState& st, Message m) {
    const char* answer = askText(kBoxX, kAskRow, message(m), st.promptWidth);
    if (answer[0] == 0) return -1;
    return hexToWord(answer);
}

bool writeFatReported(FatEditorState& st) {
    // Cleared before the write, so that the panel reads its sector again even when the write
    // fails.
    st.dump.bufferHolds = false;
    plat::Operation operation("FAT editor: Write");
    if (disk::writeFat(st.drive, *st.dp, *st.fat) < 0) {
        report(kBoxX, kReportRow, message(Message::cannotWrite));
        return false;
    }
    // Reached only after a successful write: a failed one leaves the flag set, and the changes
    // still count as unwritten.
    st.fatEdited = false;
    return true;
}

namespace {

template <typename T>
std::unique_ptr<T[]> allocateArray(size_t n) {
    // allocationsLeft counts the allocations that may still succeed: at 1 the next one works and
    // the one after it gives null, while a negative value sets no limit.
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    // The nothrow form gives null instead of an exception, which callers test for, and the closing
    // brackets set every element to zero.
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

const char* helpTopic(const FatEditorState& st) {
    // Chain comes first because it runs in EDIT mode and would otherwise get the general edit
    // topic, as Trace does.
    if (st.activity == Activity::Chain) return "fat/chain";
    return st.viewMode == ViewMode::View ? "fat/view" : "fat/edit";
}

// The table ignores this key in Trace and Chain, so VIEW is entered from Plain alone. On the way
// to EDIT the cursor goes to the first cell shown, so it starts on a visible row.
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
    if (askYes(kBoxX, kAskRow, message(Message::askWrite))) writeFatReported(st);
}

void quitCommand(FatEditorState& st) {
    // A chain being built still has its open end at 0: take it back first.
    if (st.activity == Activity::Chain) cancelChain(st);
    if (st.dump.shown) restoreDumpFrame(st);
    // Without unwritten changes no question is asked. The test must follow cancelChain, or a yes
    // would write the unfinished chain to disk.
    if (st.fatEdited && askYes(kBoxX, kAskRow, message(Message::askWriteChanges))) writeFatReported(st);
    st.quit = true;
}

// Edit mode for the commands that switch to it themselves (F2, F9).
void enterEdit(FatEditorState& st) {
    // Returning here keeps the cursor where it stands when EDIT is already on; the lines below
    // would move it to the top row.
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

// The editor's commands, one for each thing a key can make it do.
enum class Command : uint8_t {
    // A new command needs a row in kRules, or no key reaches it, and a case in dispatch, or its
    // key does nothing.
    lineUp, lineDown, cellLeft, cellRight, pageUp, pageDown, chainBack, chainForward,
    dumpScrollUp, dumpScrollDown, freeBack, freeForward, valueBack, valueForward,
    help, pager, quit, cancelChain, takeBack, editEntry, addCluster, addRun,
    viewEdit, trace, chain, jump, makeFile, sector, write, dump, check,
    dumpTextMode, temp, map, deleteChain, owner, audit, init,
};

// One row of the command table: the key, its command and the verdicts in
// the four states the editor waits for a key in (VIEW, which is always
// Plain; EDIT in Plain; Trace; Chain). A key may stand for two commands
// (Enter, Esc): the row that runs in the state is taken, and when none runs
// the first row's verdict holds. The dump panel's own commands do nothing
// while it is hidden.
struct CommandRule {
    uint8_t code;
    Command command;
    // The rows of kRules fill these by position, so their order must match the table's columns.
    Verdict view, edit, trace, chain;
};

constexpr Verdict R = Verdict::run, B = Verdict::beep, I = Verdict::ignore;

// Esc in Chain shows how two rows share a key: the quit row says ignore, the cancelChain row says
// run, so the chain is cancelled and the editor stays open. F10 does quit from Chain, through
// quitCommand, which cancels the chain itself. F7 is ignored there because the open end of the
// chain would be written as 0.
const CommandRule kRules[] = {
    //  key               command                   VIEW EDIT Trace Chain
    {keyUp, Command::lineUp, R, R, R, R},
    {keyDown, Command::lineDown, R, R, R, R},
    {keyLeft, Command::cellLeft, I, R, R, R},
    {keyRight, Command::cellRight, I, R, R, R},
    {keyShiftUp, Command::pageUp, R, R, R, R},
    {keyPgUp, Command::pageUp, R, R, R, R},
    {keyShiftDown, Command::pageDown, R, R, R, R},
    {keyPgDn, Command::pageDown, R, R, R, R},
    {keyShiftLeft, Command::chainBack, R, R, R, R},
    {keyShiftRight, Command::chainForward, R, R, R, R},
    {keyCtrlUp, Command::dumpScrollUp, R, R, R, R},
    {keyCtrlDown, Command::dumpScrollDown, R, R, R, R},
    {keyCtrlLeft, Command::freeBack, R, R, R, R},
    {keyCtrlRight, Command::freeForward, R, R, R, R},
    {keyAltLeft, Command::valueBack, R, R, R, R},
    {keyAltRight, Command::valueForward, R, R, R, R},
    {keyEsc, Command::quit, R, R, R, I},
    {keyEsc, Command::cancelChain, I, I, I, R},
    {keyBackspace, Command::takeBack, B, B, B, R},
    {keyEnter, Command::editEntry, B, R, R, I},
    {keyEnter, Command::addCluster, B, I, I, R},
    {keyShiftEnter, Command::addRun, I, I, I, R},
    {keyHome, Command::pager, R, R, R, R},
    {keyEnd, Command::help, R, R, R, R},
    {keyF(1), Command::viewEdit, R, R, I, I},
    {keyF(2), Command::trace, R, R, R, I},
    {keyF(3), Command::chain, B, R, R, R},
    {keyF(4), Command::jump, B, R, R, R},
    {keyF(5), Command::makeFile, B, R, R, I},
    {keyF(6), Command::sector, B, R, R, R},
    {keyF(7), Command::write, R, R, R, I},
    {keyF(8), Command::dump, B, R, R, R},
    {keyF(9), Command::check, R, R, R, I},
    {keyF(10), Command::quit, R, R, R, R},
    {keyF(11), Command::pager, R, R, R, R},
    {keyF(12), Command::help, R, R, R, R},
    {keyShiftF(1), Command::dumpTextMode, R, R, R, R},
    {keyShiftF(2), Command::temp, I, R, R, I},
    {keyShiftF(3), Command::map, R, R, R, R},
    {keyShiftF(4), Command::deleteChain, B, R, R, B},
    {keyShiftF(10), Command::owner, B, R, R, R},
    {keyCtrlF(7), Command::audit, R, R, R, I},
    {keyCtrlF(10), Command::init, R, R, R, I},
};

Verdict verdictIn(const FatEditorState& st, const CommandRule& rule) {
    const bool dumpCommand = rule.command == Command::dumpScrollUp || rule.command == Command::dumpScrollDown ||
                             rule.command == Command::dumpTextMode;
    // Tested before the mode, since the table lets these commands run in all four states.
    if (dumpCommand && !st.dump.shown) return Verdict::ignore;
    if (st.viewMode == ViewMode::View) return rule.view;
    switch (st.activity) {
    case Activity::Trace: return rule.trace;
    case Activity::Chain: return rule.chain;
    // Plain ends up here. Check does not: loopTurn reads no command while it runs.
    default: return rule.edit;
    }
}

}  // namespace

// One command: the table decides whether it runs in the editor's state.
void dispatch(FatEditorState& st, uint8_t code) {
    // The verdict is worked out when the key arrives, so the same key can act differently after a
    // change of mode.
    const CommandRule* rule = runningRule(kRules, code, [&st](const CommandRule& r) { return verdictIn(st, r); });
    if (!rule) return;
    switch (rule->command) {
    case Command::lineUp: lineUp(st); break;
    case Command::lineDown: lineDown(st); break;
    case Command::cellLeft: cellLeft(st); break;
    case Command::cellRight: cellRight(st); break;
    case Command::pageUp: pageUp(st); break;
    case Command::pageDown: pageDown(st); break;
    case Command::chainBack: chainStep(st, -1); break;
    case Command::chainForward: chainStep(st, 1); break;
    case Command::dumpScrollUp: scrollDump(st, -1); break;
    case Command::dumpScrollDown: scrollDump(st, 1); break;
    case Command::freeBack: freeStep(st, -1); break;
    case Command::freeForward: freeStep(st, 1); break;
    case Command::valueBack: valueSearch(st, -1); break;
    case Command::valueForward: valueSearch(st, 1); break;
    case Command::help: viewers::showHelp(helpTopic(st)); break;
    case Command::pager: viewers::runPager(); break;
    case Command::quit: quitCommand(st); break;
    case Command::cancelChain: cancelChain(st); break;
    case Command::takeBack: takeBack(st); break;
    case Command::editEntry: editEntry(st); break;
    case Command::addCluster: addCluster(st); break;
    case Command::addRun: addRun(st); break;
    case Command::viewEdit: toggleView(st); break;
    case Command::trace:
        // EDIT must come first: while the mode is VIEW, verdictIn ignores the activity, and
        // loopTurn neither follows nor paints the cursor.
        enterEdit(st);
        toggleTrace(st);
        break;
    case Command::chain: chainKey(st); break;
    case Command::jump: jump(st); break;
    case Command::makeFile: makeRootEntry(st); break;
    case Command::sector: sectorCommand(st); break;
    case Command::write: writeCommand(st); break;
    case Command::dump: toggleDump(st); break;
    case Command::check:
        // This happens before startCheck asks for the range, so giving up at a prompt still leaves
        // the editor in EDIT.
        enterEdit(st);
        startCheck(st);
        break;
    case Command::dumpTextMode: toggleDumpTextMode(st); break;
    case Command::temp: copyChainToFile(st); break;
    case Command::map: switchLayout(st); break;
    case Command::deleteChain: deleteChain(st); break;
    case Command::owner: findChainOwner(st); break;
    case Command::audit: auditVolume(st); break;
    case Command::init: clearFat(st); break;
    }
}

// Sets up a fresh editor on the session. False when memory is short (M0
// was shown).
bool setUpEditor(FatEditorState& st, disk::DriveSession& session, Cluster startCluster) {
    st = FatEditorState{};
    st.session = &session;
    st.drive = session.drive;
    st.dp = &session.dp;
    // A pointer, not a copy: edits change the session's own table at once and reach the disk later
    // through writeFatReported. The session must outlive the state.
    st.fat = &session.fat;
    // The table as the menu read it: highest + 2 words, width and marks.
    if (st.fat->entry.size() != static_cast<size_t>(session.dp.highestCluster) + 2 ||
        st.fat->highest != session.dp.highestCluster)
        disk::allocateFat(session.dp, *st.fat);
    // Taken after the size test above, which may have set up the table anew.
    st.highest = st.fat->highest;
    st.width = st.fat->width;
    st.endMark = st.fat->endMark;
    st.badMark = st.fat->badMark;
    st.H = usableRows;
    setHexLayout(st);
    // Eight rows are kept for everything but the grid: 25 usable rows give 17. A very low screen
    // still gets one row.
    st.layout.gridRows = static_cast<uint16_t>(st.H > 9 ? st.H - 8 : 1);
    // The number of hexadecimal digits in the highest cluster number: 0xFFF needs 3, 0x1000 needs
    // 4.
    st.promptWidth = st.highest >= 0x1000 ? 4 : st.highest >= 0x100 ? 3 : st.highest >= 0x10 ? 2 : 1;

    // A chain through every cluster from 2 to highest has highest - 1 links, so an end mark still
    // fits behind it.
    st.chainCapacity = static_cast<size_t>(st.highest) + 2;
    st.chain = allocateArray<Cluster>(st.chainCapacity);
    // The colour map for the largest grid: every row the screen can give the
    // grid, in the map layout.
    st.colourMapSize = static_cast<size_t>(st.layout.gridRows) * 40;
    // The dump panel is hidden at this point, so gridRows is at its largest: 17 rows take 680
    // bytes.
    if (st.chain) st.colourMap = allocateArray<uint8_t>(st.colourMapSize);
    if (!st.chain || !st.colourMap) {
        report(kBoxX, kReportRow, message(Message::noMemory));
        return false;
    }
    // A chain buffer with the end mark in front is an empty chain.
    st.chain[0] = st.endMark;
    // The cell comes from eight clusters a row: cluster 37 stands in row 4, column 5, and that row
    // becomes the top one. Below 2 there is no data cluster to show, and the state keeps its
    // default mode and position.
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
    // Called every turn, but the disk is read only when the cursor's sector has changed or
    // bufferHolds is false.
    if (st.dump.shown) updateDump(st);
    uint8_t code = 0;
    if (st.activity == Activity::Check)
        checkCursorCluster(st);
    else
        code = waitCommand(fatKeys);
    // The cursor cell gets its own colour back.
    if (edit) paintCursor(st, false);
    // The cursor colour is already gone here, as it must be: continueCheck moves the cursor to the
    // next cluster, and the cell left behind would otherwise stay highlighted.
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
    // The map only grows. Pointer and size change together, and when memory is short both keep
    // their old values.
    if (need > st.colourMapSize) {
        if (auto map = allocateArray<uint8_t>(need)) {
            st.colourMap = std::move(map);
            st.colourMapSize = need;
        }
    }
    st.layout.gridRows = rows;
    if (st.dump.shown) {
        // Worked out from the full row count, not from the grid already shortened: 17 rows give 12
        // for the grid and 3 dump lines from row 20. Starting from 12 again would shrink the grid
        // to 8.
        const DumpGeometry g = dumpGeometry(rows);
        st.layout.gridRows = g.gridRows;
        st.dump.top = g.dumpTop;
        st.dump.rows = g.dumpRows;
    }
    // A cursor below the grid becomes its last row: with row 30 and 12 grid rows the top moves to
    // 19. The next test handles a cursor above the grid.
    if (st.cursorRow >= st.topRow + st.layout.gridRows)
        st.topRow = static_cast<uint16_t>(st.cursorRow - st.layout.gridRows + 1);
    if (st.cursorRow < st.topRow) st.topRow = st.cursorRow;
    const bool dump = st.dump.shown;
    // Lowered just for the drawing and put back after it, so the panel is still on when the sector
    // editor returns.
    if (st.handedOff) st.dump.shown = false;
    drawWholeScreen(st);
    st.dump.shown = dump;
    st.redrawAll = false;
    // Beneath the sector editor nothing more is drawn; updateDump would also read into the sector
    // buffer of the session that editor is working on.
    if (st.handedOff) return;
    if (st.viewMode == ViewMode::Edit) {
        // Painted only where loopTurn will take the colour off again. During a command's prompt
        // the cursor has already been unpainted, and a new highlight would be left standing.
        if (waitingForCommand() || st.activity == Activity::Check) paintCursor(st, true);
        if (st.activity == Activity::Trace || st.activity == Activity::Chain) drawActivityValues(st);
    }
    if (st.dump.shown) {
        // Forces a fresh read, since the resize may come in the middle of a command that has used
        // the buffer.
        st.dump.bufferHolds = false;
        updateDump(st);
    }
}

void runFatEditor(disk::DriveSession& session, Cluster startCluster) {
    FatEditorState st;
    if (!setUpEditor(st, session, startCluster)) return;
    // Installed after setup, so no redraw meets missing arrays, and declared after st, so it is
    // destroyed before the state its lambda refers to.
    RedrawOnResize redrawn([&st] { redrawAtNewSize(st); });
    while (!st.quit) loopTurn(st);
}

}  // namespace fat

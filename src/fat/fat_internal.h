// The FAT editor's state and the operations its parts share (screen, moves,
// chains, registration, check, dump panel, chain files). Internal to
// src/fat and its tests.
#pragma once

#include "format/cluster.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "fat/fat_dump.h"
#include "fat/fat_ops.h"
#include "screen/command_keys.h"

namespace fat {

using fatfmt::Cluster;
using fatfmt::FatWidth;

enum class ViewMode : uint8_t { View, Edit };
enum class Activity : uint8_t { Plain, Trace, Chain, Check };

// Grid geometry. The column of cell c within its row (design area) is
// 7 + c * cellWidth + (c / groupSize + 1) * groupGap.
struct FatGridLayout {
    uint16_t gridRows = 16;  // R: grid rows shown (H - 8, fewer with the dump panel)
    uint16_t perRow = 8;
    uint16_t cellWidth = 3;
    uint16_t groupSize = 1;
    uint16_t groupGap = 2;
    bool map = false;        // the one-character map layout
};

// Box places (design area).
constexpr int kBoxX = 23;
constexpr int kAskRow = 10;     // questions and entries
constexpr int kReportRow = 14;  // reports

struct FatEditorState {
    // The session the editor works on (drive, parameters, FAT, work areas).
    disk::DriveSession* session = nullptr;
    int drive = 0;
    disk::DriveParams* dp = nullptr;
    disk::FatTable* fat = nullptr;
    Cluster highest = 0;   // highestCluster
    FatWidth width = FatWidth::fat12;
    Cluster endMark = 0x0FFF;
    Cluster badMark = 0x0FF7;
    int H = 24;             // usableRows when the editor started

    ViewMode viewMode = ViewMode::View;
    Activity activity = Activity::Plain;
    uint16_t topRow = 0;
    uint16_t cursorRow = 0, cursorCol = 0;
    bool fatEdited = false;
    bool redrawAll = true;
    uint16_t promptWidth = 3;
    FatGridLayout layout;

    // The chain buffer: highest + 2 entries, always ending in an endMark
    // entry; the traced chain in Trace, the chain being built in Chain, and
    // work space for the chain copy.
    std::unique_ptr<Cluster[]> chain;
    size_t chainCapacity = 0;
    uint16_t chainCount = 0;       // Chain: entries before the endMark entry
    uint16_t chainStartSlot = 0;   // Chain: position of the cluster building started on
    Cluster chainStartValue = 0;  // Chain: that cluster's entry before (0 or endMark)
    Cluster traceHead = 0;        // first cluster of the traced or built chain

    // One colour byte per visible grid cell, allocated once per editor for
    // the largest grid the screen can show.
    std::unique_ptr<uint8_t[]> colourMap;
    size_t colourMapSize = 0;
    bool handedOff = false;  // the sector editor runs over this screen

    DumpPanel dump;  // dumpShown, dumpSector, dumpScroll, dumpTextMode, dumpTop, dumpRows

    // The surface check.
    Cluster checkFirst = 0, checkLast = 0;  // the range, both inclusive
    uint16_t checkLine = 0;                  // report lines written in this check
    CheckAhead checkAhead;                   // the medium read ahead of the cursor

    bool quit = false;  // set by the command that ends the editor
};

// Allocation seam for the tests: when >= 0, the number of the editor's own
// allocations (chain buffer, colour map) that still succeed; -1 = no limit.
extern int allocationsLeft;

// ---- Texts -------------------------------------------------------------
// The editor's box texts M0 .. M27, named by what they say; the numbers
// stay those the help and the tests know.
enum class Message : uint8_t {
    noMemory = 0,  // メモリー不足です。
    checkFinished = 1,  // チェックは終了しました。
    askSearchDown = 2,  // 検索（後方↓）したいクラスタ番号を１６進で入力して下さい
    badInput = 3,  // 不正な入力です。
    notFound = 4,  // 見つかりません。
    askSearchUp = 5,  // 検索（前方↑）したいクラスタ番号を１６進で入力して下さい
    askNewValue = 6,  // データを変更します。１６進で入力して下さい。
    chooseFree = 7,  // 未使用のクラスタを指定してください。
    alreadyChained = 8,  // このｸﾗｽﾀはすでにCHAIN されてます。
    chooseChainStart = 9,  // 未使用のｸﾗｽﾀまたは最終ｸﾗｽﾀをｽﾀｰﾄのｸﾗｽﾀとしてください。
    askJump = 10,  // ジャンプしたいクラスタの番号を１６進で入力して下さい。
    belongsToNothing = 11,  // このクラスタは何にも属しません。
    askWrite = 12,  // ディスクに書き込んでいいですか
    cannotWrite = 13,  // ディスクに書き込めません。
    askCheckFirst = 14,  // スタートのクラスタの番号を１６進で入力して下さい。
    askCheckLast = 15,  // 終わりのクラスタの番号を１６進で入力して下さい。
    askWriteChanges = 16,  // 変更された内容をディスクに書き込んでいいですか？
    chooseChained = 17,  // CHAIN されたクラスタを指定して下さい。
    chainOwned = 18,  // このCHAIN は既にファイルなどに属しています。
    askFileName = 19,  // ディレクトリに登録したいファイル名を入力して下さい。
    askFileOrDirectory = 20,  // ファイルの場合Yes,ディレクトリの場合Noと答えて下さい。
    registerFailed = 21,  // ディレクトリへの登録は失敗しました。
    registered = 22,  // ディレクトリへ登録しました。
    checkStopped = 23,  // チェックを中止しました。
    askTempName = 24,  // テンポラリファイル名を入力して下さい。
    cannotOpenTemp = 25,  // テンポラリファイルがオープンできません。
    askClearFat = 26,  // FATをすべてｸﾘｱします。よろしいですか？
    askDeleteChain = 27,  // このクラスタを含むFAT のCHAIN を消去していいですか？
};
// The text of a message (Shift-JIS, static).
const char* message(Message m);

// ---- Boxes (fat_editor.cpp) -------------------------------------------
void report(int x, int y, const char* text);  // a message box waiting for a key
bool askYes(int x, int y, const char* text);  // yes/no box; true on yes
// Text entry of at most maxLen bytes; the answer (static, "" when empty).
const char* askText(int x, int y, const char* text, int maxLen);
// A cluster number typed in hexadecimal into a text entry of promptWidth
// characters at (23, 10) with the message; -1 for an empty answer.
int32_t askClusterNumber(const FatEditorState& st, Message m);
// Writes the FAT (every copy). M13 at (23, 14) on failure with fatEdited
// kept; on success fatEdited is cleared. True on success.
bool writeFatReported(FatEditorState& st);

// ---- Entries and numbers (fat_screen.cpp) ------------------------------
inline Cluster cursorCluster(const FatEditorState& st) {
    return static_cast<Cluster>(st.cursorRow * st.layout.perRow + st.cursorCol);
}
inline Cluster entryOf(const FatEditorState& st, Cluster k) {
    return k < st.fat->entry.size() ? st.fat->entry[k] : 0;
}
inline void setEntry(FatEditorState& st, Cluster k, Cluster v) {
    if (k < st.fat->entry.size()) st.fat->entry[k] = v;
}
// Lowercase hexadecimal without leading zeros / decimal, zero-terminated;
// returns the length.
int formatPanelHex(uint32_t value, char* out);
int formatPanelDecimal(uint32_t value, char* out);
// Writes value right-aligned so that it ends in column 77 (design area).
void putRightAligned(int y, const char* text, uint8_t attr);

// ---- Screen (fat_screen.cpp) -------------------------------------------
void setHexLayout(FatEditorState& st);
void setMapLayout(FatEditorState& st);
// Design-area column of cell c of a row.
int cellColumn(const FatGridLayout& layout, int c);
// The cell text of cluster k (3 or 4 hex digits, or one map character).
void cellText(const FatEditorState& st, Cluster k, char* out);
char mapChar(const FatEditorState& st, Cluster k);
// The entry of cluster k as the hexadecimal layout shows it (3 or 4 digits).
void cellTextHex(const FatEditorState& st, Cluster k, char* out);
// The current layout's header at (6, 5).
void drawGridHeader(const FatEditorState& st);
// All rows (onlyRow -1) or the visible row onlyRow (0 = first shown).
void drawFatGrid(FatEditorState& st, int onlyRow);
void drawWholeScreen(FatEditorState& st);
// The whole editor again at the screen's new size: the grid's height
// follows it, the cursor stays in view.
void redrawAtNewSize(FatEditorState& st);
void drawModeWord(const FatEditorState& st);
// Rows 9 and 10 of the information panel (in use, free).
void drawCounts(const FatEditorState& st);
// The editor's key-bar label sets and letter tables.
extern const screen::CommandKeys fatKeys;
void paintCursor(const FatEditorState& st, bool on);
bool rowShown(const FatEditorState& st, uint16_t row);
// Scrolling by one line: forward (topRow + 1) and back (topRow - 1).
void scrollForward(FatEditorState& st);
void scrollBack(FatEditorState& st);
// The cursor on cluster k; when its row is not shown, topRow = row - 7
// (or 0). True when topRow changed. Draws nothing.
bool placeCursor(FatEditorState& st, Cluster k);
// placeCursor, drawing the whole grid when topRow changed; nothing for
// k > highest.
void bringIntoView(FatEditorState& st, Cluster k);

// ---- Moves, jumps, searches, entry edits (fat_moves.cpp) ---------------
void lineUp(FatEditorState& st);
void lineDown(FatEditorState& st);
void cellLeft(FatEditorState& st);
void cellRight(FatEditorState& st);
void pageUp(FatEditorState& st);
void pageDown(FatEditorState& st);
void chainStep(FatEditorState& st, int direction);  // Shift+Left / Shift+Right
void freeStep(FatEditorState& st, int direction);   // Ctrl+Left / Ctrl+Right
void valueSearch(FatEditorState& st, int direction);  // Alt+Left (-1) / Alt+Right (+1)
void jump(FatEditorState& st);
void editEntry(FatEditorState& st);
void switchLayout(FatEditorState& st);  // Map
// The value of a line-edit answer of up to width characters: the digits
// typed, each upper-cased and read as its hex digit, anything else as 0.
Cluster lineEditValue(const char* text, int width);

// ---- The FAT's chain operations (fat_chain.cpp) ------------------------
// The one place the editor calls them; each gives endMark for "none".
Cluster fatNext(const FatEditorState& st, Cluster k);
Cluster fatPrev(const FatEditorState& st, Cluster k);
Cluster fatNextFree(const FatEditorState& st, Cluster k);
Cluster fatPrevFree(const FatEditorState& st, Cluster k);
Cluster fatHead(const FatEditorState& st, Cluster k);
Cluster fatTail(const FatEditorState& st, Cluster k);
int32_t fatLength(const FatEditorState& st, Cluster head);  // -1 for a loop
uint32_t fatFreeCount(const FatEditorState& st);
// The chain from head into the chain buffer, endMark after it.
void fatListIntoBuffer(FatEditorState& st, Cluster head);

// ---- Trace and chain building (fat_chain.cpp) --------------------------
void emptyChainBuffer(FatEditorState& st);
bool inChainBuffer(const FatEditorState& st, Cluster k);
void followCursor(FatEditorState& st);  // Trace: retrace when the cursor left the chain
void drawActivityCaptions(const FatEditorState& st);
void drawActivityValues(const FatEditorState& st);
void toggleTrace(FatEditorState& st);  // F2
void chainKey(FatEditorState& st);     // F3: start or end
void addCluster(FatEditorState& st);   // Enter in Chain
void addRun(FatEditorState& st);       // Shift+Enter in Chain
void takeBack(FatEditorState& st);     // Backspace in Chain
void cancelChain(FatEditorState& st);  // Esc in Chain
// True while every cluster of the chain being built still links to the next
// in the FAT and the open end is still free.
bool chainLinksHold(const FatEditorState& st);
// Leaves Chain without touching the FAT (its links are gone already).
void dropChain(FatEditorState& st);

// ---- The loop (fat_editor.cpp) -----------------------------------------
// A fresh editor on the session; false when memory is short (M0 shown).
bool setUpEditor(FatEditorState& st, disk::DriveSession& session, Cluster startCluster);
void loopTurn(FatEditorState& st);
void dispatch(FatEditorState& st, uint8_t code);

// ---- Registration and owner (fat_register.cpp) -------------------------
void findChainOwner(FatEditorState& st);  // Shift+F10, Edit mode
void makeRootEntry(FatEditorState& st);   // F5, Edit mode, not in Chain

// ---- Surface check (fat_check.cpp) -------------------------------------
void startCheck(FatEditorState& st);         // F9, Edit mode (switched), not in Chain
void checkCursorCluster(FatEditorState& st); // loop step 4 in Check
void continueCheck(FatEditorState& st);      // loop step 6 in Check

// ---- Audit (fat_audit.cpp) ---------------------------------------------
// Ctrl+F7, not in Chain: the consistency check's findings listed in the
// right panel until Enter (the cursor to a finding's cluster) or Esc.
void auditVolume(FatEditorState& st);

// ---- Dump panel and sector editor (fat_dump.cpp) -----------------------
void toggleDump(FatEditorState& st);        // F8, Edit mode
void scrollDump(FatEditorState& st, int direction);  // Ctrl+Up (-1), Ctrl+Down (+1), while shown
void toggleDumpTextMode(FatEditorState& st);  // Shift+F1, while shown
void updateDump(FatEditorState& st);        // loop step 3 while shown
void drawDumpFrame(const FatEditorState& st);   // separator and headers, whole-screen draw
void restoreDumpFrame(const FatEditorState& st);  // hide, before the sector editor, at the end
void openSectorEditor(FatEditorState& st);  // F6, Edit mode

// ---- Chain files, deletion, clearing (fat_files.cpp) -------------------
void copyChainToFile(FatEditorState& st);  // Shift+F2, Edit mode, not in Chain
void deleteChain(FatEditorState& st);      // Shift+F4, Edit mode, not in Chain (beeps on 0/1, free, bad)
void clearFat(FatEditorState& st);         // Ctrl+F10, not in Chain

}  // namespace fat

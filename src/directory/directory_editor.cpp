// The directory editor: opening, the key loop, the command table with the
// records each command refuses, and the hand-offs (FAT editor, viewer,
// help, external pager).
#include "directory/directory_editor.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "directory/dir_internal.h"
#include "directory/dir_ops.h"
#include "format/fatfmt.h"
#include "screen/boxes.h"
#include "screen/command_keys.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/reports.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/help.h"
#include "viewers/pager.h"
#include "platform/files.h"
#include "platform/loader_area.h"
#include "platform/platform.h"
#include "screen/frame.h"

namespace directory {

using namespace screen;

namespace {

ShellServices shellServices;

const char* const kPlainLabels[12] = {"Rename", "Delete", "Copy  ", "Attr  ", "Time  ", "Fat   ",
                                      "Write ", "cLean ", "Pager ", "Quit  ", "viewer", "help  "};
const char* const kShiftLabels[12] = {"Undel ", "Wipe  ", "loName", "Attr  ", "Size  ", "Entry ",
                                      "cTime ", "atIme ", "      ", "      ", "      ", "      "};
// Shift+F9 and Shift+F10 have no letter.
constexpr char kPlainLetters[] = "RDCATFWLPQ";
constexpr char kShiftLetters[] = "UWNASETI  ";

constexpr const char* kHeader = "Filename Ext      Size   Date    Time R H S A  Fat";

// What a record class does to a command.
enum Verdict : uint8_t {
    run,           // the command runs
    ignore,        // the key does nothing
    deletedNote,   // "このファイルは削除されています"
    chooseDeleted, // "削除ファイルを指定して下さい"
};

// One row of the command table: the verdicts for a long-name record, a
// volume label (bit 0x08), a directory (bit 0x10), a deleted record and any
// other record, tested in that order after the empty list (which ignores
// every command of the table).
struct CommandRule {
    uint8_t code;
    Verdict longName, volume, directory, deleted, other;
};

const CommandRule kRules[] = {
    {keyF(1), run, run, run, run, run},                              // Rename
    {keyF(3), ignore, ignore, ignore, run, run},                     // Copy (a deleted record: rescued)
    {keyF(9), ignore, ignore, ignore, run, run},                     // Pager (a deleted record: rescued)
    {keyShiftF(2), ignore, ignore, ignore, deletedNote, run},        // Wipe
    {keyShiftF(5), ignore, ignore, ignore, deletedNote, run},        // Size
    {keyF(4), ignore, run, run, deletedNote, run},                   // Attr
    {keyF(5), ignore, run, run, deletedNote, run},                   // Time
    {keyShiftF(7), ignore, run, run, deletedNote, run},              // cTime
    {keyShiftF(8), ignore, run, run, deletedNote, run},              // atIme
    {keyShiftF(4), ignore, run, run, deletedNote, run},              // file/directory turn
    {keyF(6), ignore, ignore, run, run, run},                        // Fat
    {keyShiftF(6), ignore, ignore, run, deletedNote, run},           // Entry
    {keyShiftF(1), ignore, ignore, ignore, run, chooseDeleted},      // Undel
};

bool applyVerdict(Verdict v) {
    switch (v) {
    case run: return true;
    case ignore: return false;
    case deletedNote: report(SJ("このファイルは削除されています")); return false;
    case chooseDeleted: report(SJ("削除ファイルを指定して下さい")); return false;
    }
    return false;
}

// Delete tests its cases in an order of its own: the empty list, the
// attribute byte exactly 0x08, the directory bit, the deletion mark; a
// long-name record is deleted alone (the command itself tells).
bool deleteAccepted(const disk::DirEntry& r) {
    if (r.attributes == 0x08) return false;
    if (r.attributes & 0x10) return false;
    if (isDeleted(r)) return applyVerdict(deletedNote);
    return true;
}

// The longest command line the loader hands over ("/C", the command and a
// carriage return fill its tail).
constexpr size_t kPagerCommandMax = plat::link::kTailMax - 3;

using screen::interpreterWord;

// The whole screen again after a command ran on it.
void rebuildScreen(DirectoryEditorState& e) {
    drawMainFrame();
    drawTitle("  < < T O R V > >  ");
    if (shellServices.bannerText) drawBanner(shellServices.bannerText());
    const uint32_t cluster = disk::clusterBytes(*e.dp);
    drawDrivePanel(e.drive, e.currentPath, cluster * static_cast<uint32_t>(e.dp->highestCluster - 1),
                   cluster * disk::countFreeClusters(*e.fat));
    drawFixedParts("   INFO     ");
    drawPathLine(e);
    drawEntryList(e);
    drawInfoPanel(e);
    refreshRows(originY, originY + e.usable - 1);
}

// The Fat command: the record's first cluster goes to the FAT editor.
bool handOffToFat(DirectoryEditorState& e) {
    const Cluster c = e.image->entry[e.cursorSlot].firstCluster;
    if (c < 2 || c > e.dp->highestCluster) {
        report(SJ("不正なクラスター番号です"));
        return true;
    }
    if (!writeBackLeavingEditor(e)) return true;
    e.clusterLink = c;
    return false;
}

// The external pager on the cursor's file. A host program cannot open a
// file on the drive, so the file goes through the file services into the
// private scratch directory first; the copy is removed when the editor is
// back (after the command, or at the restart through the loader).
void pagerCommand(DirectoryEditorState& e) {
    const disk::DirEntry& r = e.image->entry[e.cursorSlot];
    // Through the loader the program ends: nothing unwritten may go with it.
    const ShellServices& shell = shellServices;
    if (!shell.loaderPresent || !shell.saveReturnState || !shell.runCommand) {
        beep();
        return;
    }
    const bool viaLoader = shell.loaderPresent();
    if (viaLoader && askWriteBackFirst(e) != 1) return;

    // A deleted file is read from its clusters as Copy rescues it.
    const bool deleted = isDeleted(r);
    const std::string name = deleted ? rescuedFileName(e) : recordFileName(r);
    const std::string scratch = plat::scratchDirectory(true);
    const std::string copy = scratch + "/" + name;
    const char* program = plat::getEnv("PAGER");
    if (!program || !*program) program = "less";
    const std::string command = std::string(program) + " " + interpreterWord(copy);
    auto privateCopy = [&]() {
        return deleted ? rescueRecord(e, r, copy, nullptr) : copyFileContents(recordPath(e, r), "rb", copy, 0, true);
    };
    if (scratch.empty() || command.size() > kPagerCommandMax || privateCopy() != CopyResult::done) {
        plat::removeScratchDirectory();
        beep();
        return;
    }

    static const char clear[] = "\x1b[2J";
    plat::writeOut(clear, sizeof clear - 1);
    showCursor();
    setPalette(savedPalette);
    shell.saveReturnState(plat::link::resumeDirectory, plat::link::pauseAfter, static_cast<uint16_t>(e.drive),
                          e.dirCluster, r.firstCluster, e.currentPath);
    shell.runCommand(command.c_str());

    // Without the loader the command ran and the editor goes on.
    plat::removeScratchDirectory();
    getPalette(savedPalette);
    plat::writeOut(clear, sizeof clear - 1);
    hideCursor();
    rebuildScreen(e);
}

}  // namespace

void setShellServices(const ShellServices& services) { shellServices = services; }

const CommandKeys directoryKeys = {{kPlainLabels, kShiftLabels, nullptr}, {kPlainLetters, kShiftLetters, nullptr}};

bool commandAccepted(const DirectoryEditorState& e, uint8_t code) {
    switch (code) {
    case keyF(7): case keyF(10): case keyF(11): case keyF(12): case keyEsc: case keyEnd: case keyHome:
        return true;  // Write, Quit, viewer and help run in every case
    default: break;
    }
    if (code == keyShiftF(3)) return e.cursorSlot > 0;  // loName looks at the position only
    if (e.lastSlot < 0) return false;
    // A record of a block that could not be read holds nothing to act on.
    if (e.image->isLost(e.cursorSlot)) return false;
    const disk::DirEntry& r = e.image->entry[e.cursorSlot];
    if (code == keyF(8)) return true;  // cLean: any non-empty list
    if (code == keyF(2)) return deleteAccepted(r);
    // Copy rescues a deleted directory with everything in it.
    if (code == keyF(3) && isDeleted(r) && !isLongName(r) && !(r.attributes & 0x08) && (r.attributes & 0x10))
        return true;
    for (const CommandRule& rule : kRules) {
        if (rule.code != code) continue;
        if (isLongName(r)) return applyVerdict(rule.longName);
        if (r.attributes & 0x08) return applyVerdict(rule.volume);
        if (r.attributes & 0x10) return applyVerdict(rule.directory);
        if (isDeleted(r)) return applyVerdict(rule.deleted);
        return applyVerdict(rule.other);
    }
    return false;
}

void drawFixedParts(const char* infoTitle) {
    clearLeftPanel();
    clearRightPanel();
    drawLeftPanelTitle(" DIRECTORY  ");
    drawRightPanelTitle(infoTitle);
    drawCommandKeys(directoryKeys, plainSet);
    putText(originX + 2, originY + 4, kHeader, colCaption);
    refreshRows(originY, originY + 4);
}

void openEditor(DirectoryEditorState& e, disk::DriveSession& session, const disk::DirectoryPosition& position,
                disk::DirectoryImage& image) {
    e = DirectoryEditorState{};
    e.session = &session;
    e.drive = session.drive;
    e.dp = &session.dp;
    e.fat = &session.fat;
    e.image = &image;
    e.usable = usableRows;
    copyBounded(e.currentPath, position.path, kPathSize - 1);
    e.dirCluster = position.cluster;
    e.clusterLink = position.link;

    drawFixedParts("   INFO   ");
    loadDirectory(e);
    if (e.dirCluster != 0 &&
        (e.lastSlot < 1 || image.entry[0].name[0] != '.' || image.entry[1].name[0] != '.')) {
        // That cluster holds no subdirectory: the root instead.
        e.dirCluster = 0;
        std::strcpy(e.currentPath, "\\*.*");
        loadDirectory(e);
    }
    drawPathLine(e);
    e.cursorSlot = e.topSlot = 0;
    e.directoryChanged = e.fatChanged = false;
    if (e.clusterLink != 0) {
        for (int i = 0; i <= e.lastSlot; ++i) {
            if (image.entry[i].firstCluster == e.clusterLink) {
                e.cursorSlot = e.topSlot = i;
                break;
            }
        }
        e.clusterLink = 0;
    }
    drawEntryList(e);
    drawInfoPanel(e);
}

bool dispatch(DirectoryEditorState& e, uint8_t code) {
    if (code == keyShiftUp) code = keyPgUp;
    if (code == keyShiftDown) code = keyPgDn;
    if (code == keyHome) code = keyF(11);
    if (code == keyEnd) code = keyF(12);
    if (code == keyEsc) code = keyF(10);
    switch (code) {
    case keyUp: moveUp(e); return true;
    case keyDown: moveDown(e); return true;
    case keyPgDn: pageDown(e); return true;
    case keyPgUp: pageUp(e); return true;
    case keyEnter: enterDirectory(e); return true;
    case keyBackspace: goToParent(e); return true;
    case keyF(7): writeCommand(e); return true;
    case keyF(10): return !writeBackLeavingEditor(e);
    case keyF(11): viewers::runPager(); return true;
    case keyF(12): viewers::showHelp("dir"); return true;
    default: break;
    }
    if (!commandAccepted(e, code)) return true;
    switch (code) {
    case keyF(1): renameRecord(e); break;
    case keyF(2): deleteRecord(e); break;
    case keyF(3):
        if (isDeleted(e.image->entry[e.cursorSlot]))
            rescueCopyRecord(e);
        else
            copyRecord(e);
        break;
    case keyF(4): editAttributes(e); break;
    case keyF(5): editTime(e); break;
    case keyF(6): return handOffToFat(e);
    case keyF(8): cleanCommand(e); break;
    case keyF(9): pagerCommand(e); break;
    case keyShiftF(1): undeleteRecord(e); break;
    case keyShiftF(2): wipeRecord(e); break;
    case keyShiftF(3): editLongName(e); break;
    case keyShiftF(4): turnFileDirectory(e); break;
    case keyShiftF(5): editSize(e); break;
    case keyShiftF(6): editFirstCluster(e); break;
    case keyShiftF(7): editCreationTime(e); break;
    case keyShiftF(8): editAccessDate(e); break;
    default: break;
    }
    return true;
}

void redrawAtNewSize(DirectoryEditorState& e) {
    e.usable = usableRows;
    // The list's height follows the screen; the cursor stays in view.
    if (e.cursorSlot > lastVisibleSlot(e)) e.topSlot = e.cursorSlot - (e.usable - 8);
    if (e.topSlot < 0) e.topSlot = 0;
    if (e.cursorSlot < e.topSlot) e.topSlot = e.cursorSlot;
    drawFixedParts("   INFO   ");
    drawPathLine(e);
    drawEntryList(e);
    drawInfoPanel(e);
    if (waitingForCommand()) paintCursor(e, true);
}

void runDirectoryEditor(disk::DriveSession& session, disk::DirectoryPosition& position) {
    std::unique_ptr<disk::DirectoryImage> image(new (std::nothrow) disk::DirectoryImage);
    if (!image) {
        reportNoMemory("");
        position.link = 0;
        return;
    }
    // A pager copy left from before the restart is not needed any more.
    plat::removeScratchDirectory();
    DirectoryEditorState e;
    openEditor(e, session, position, *image);
    RedrawOnResize redrawn([&e] { redrawAtNewSize(e); });
    for (;;) {
        paintCursor(e, true);
        drawLongNamePanel(e);
        const uint8_t code = waitCommand(directoryKeys);
        paintCursor(e, false);
        if (code == 0) continue;
        if (!dispatch(e, code)) break;
        // A refused leave (a failed write) keeps no link behind.
        e.clusterLink = 0;
    }
    copyBounded(position.path, e.currentPath, static_cast<int>(sizeof position.path) - 1);
    position.cluster = e.dirCluster;
    position.link = e.clusterLink;
}

}  // namespace directory

// Rename, delete, undelete and wipe of the record under the cursor.
#include <algorithm>
#include <cstring>
#include <string>

#include "directory/dir_internal.h"
#include "directory/dir_ops.h"
#include "disk/longname.h"
#include "format/fatfmt.h"
#include "screen/boxes.h"
#include "screen/sjis.h"

namespace directory {

using screen::messageBox;

namespace {

bool printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// A name field of blanks only, which names no file.
bool blankName(const uint8_t name11[11]) {
    return std::all_of(name11, name11 + 8, [](uint8_t b) { return b == ' '; });
}

disk::DirEntry& cursorRecord(DirectoryEditorState& e) { return e.image->entry[e.cursorSlot]; }

bool ask(const std::string& question) { return askYes(question.c_str()); }

bool inDataArea(const DirectoryEditorState& e, Cluster cluster) { return cluster >= 2 && cluster <= e.dp->highestCluster; }

// Marks the complete long-name set in front of the cursor's record deleted.
void deleteLongNameSet(DirectoryEditorState& e) {
    int first = 0;
    if (e.cursorSlot <= 0 || !disk::findLongNameSet(*e.image, e.cursorSlot, first)) return;
    for (int k = first; k < e.cursorSlot; ++k) e.image->entry[k].name[0] = 0xE5;
}

void redrawAll(const DirectoryEditorState& e) {
    drawEntryList(e);
    drawInfoPanel(e);
}

}  // namespace

void parseRenameText(const char* text, uint8_t name11[11]) {
    std::memset(name11, ' ', 11);
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    // A double-byte character (a lead byte and its trail byte) is kept as
    // its two bytes where both fit in the field, else dropped whole; either
    // way both count among the eight bytes looked at.
    auto pair = [&](int i) { return fatfmt::isLeadByte(t[i]) && fatfmt::isTrailByte(t[i + 1]); };
    // Stores the character at i in field[0 .. room) from `stored`; returns
    // its width in the text.
    auto take = [&](int i, uint8_t* field, int room, int& stored) {
        if (pair(i)) {
            if (stored + 2 <= room) {
                field[stored++] = t[i];
                field[stored++] = t[i + 1];
            }
            return 2;
        }
        if (printable(t[i]) && stored < room) field[stored++] = upper(t[i]);
        return 1;
    };
    int i = 0, stored = 0;
    while (t[i] != 0 && t[i] != '.' && i < 8) i += take(i, name11, 8, stored);
    // A name that starts with the byte 0xE5 (a lead byte) keeps it as 0x05.
    name11[0] = fatfmt::storedFirstByte(name11[0]);
    if (t[i] != '.') return;
    ++i;
    for (stored = 0; t[i] != 0 && stored < 3;) i += take(i, name11 + 8, 3, stored);
}

std::string questionName(const disk::DirEntry& e) {
    char text[13];
    formatQuestionName(e, text);
    return text;
}

void renameRecord(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    char text[13 + 1] = {};
    formatShortName(r, text);
    const std::string shown = text;
    if (screen::editLine(23, 10, SJ("ファイル名を変更します。"), 12, text) != 0) return;
    // The name as it stood: the record keeps its bytes.
    if (shown == text) return;
    uint8_t name[11];
    parseRenameText(text, name);
    if (blankName(name)) {
        report(SJ("ファイル名が不正です。"));
        return;
    }
    std::memcpy(r.name, name, 8);
    std::memcpy(r.extension, name + 8, 3);
    e.directoryChanged = true;
    // A deleted record made live, or a long-name record turned into a short
    // one, changes the counts too.
    redrawAll(e);
}

void deleteRecord(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    if (isLongName(r)) {
        if (!ask(SJS("このLongFileNameエントリを削除していいですか"))) return;
        r.name[0] = 0xE5;
        e.directoryChanged = true;
        redrawAll(e);
        return;
    }
    if (!ask(questionName(r) + SJS("  を削除していいですか"))) return;
    noteAction(e, "Delete of " + recordPath(e, r));
    if (inDataArea(e, r.firstCluster)) disk::freeChain(*e.fat, r.firstCluster);
    deleteLongNameSet(e);
    r.name[0] = 0xE5;
    e.directoryChanged = true;
    e.fatChanged = true;
    redrawAll(e);
}

void undeleteRecord(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    std::string question = questionName(r) + SJS("  を復活していいですか");
    question[0] = '?';
    const bool agreed = ask(question);
    // The deleted long name in front may tell the character: the box then
    // holds it, and the user may change it.
    const uint8_t proposed = proposedFirstByte(&e.image->entry[0], e.lastSlot + 1, e.cursorSlot);
    uint8_t typed = 0;
    if (proposed != 0) {
        char field[2] = {static_cast<char>(proposed), 0};
        if (screen::editLine(23, 10, SJ("最初の１文字を入力してください"), 1, field) == 0) typed = static_cast<uint8_t>(field[0]);
    } else {
        typed = static_cast<uint8_t>(messageBox(23, 10, SJ("最初の１文字を入力してください"), 1)[0]);
    }
    // No character (ESC, an empty Enter): a zero byte there would end the
    // directory at this record, so nothing is restored.
    if (!agreed || typed == 0) return;
    // An empty file has no chain to rebuild: its name alone brings it back.
    const bool emptyFile = r.firstCluster == 0 && r.size == 0;
    if (!emptyFile) {
        if (!inDataArea(e, r.firstCluster) || disk::allocateChain(*e.fat, r.firstCluster, r.size, *e.dp) != 1) {
            report(SJ("復活は失敗しました"));
            return;
        }
        e.fatChanged = true;
    }
    // A name that starts with the byte 0xE5 keeps it on the disk as 0x05.
    r.name[0] = fatfmt::storedFirstByte(upper(typed));
    noteAction(e, "Undel of " + recordPath(e, r));
    if (e.cursorSlot > 0 && r.name[6] == '~') disk::restoreLongNameSet(*e.image, e.cursorSlot);
    e.directoryChanged = true;
    redrawAll(e);
}

void wipeRecord(DirectoryEditorState& e) {
    // Wipe writes the directory and the FAT at once: what was changed before
    // is written first, or nothing is wiped.
    if (askWriteBackFirst(e) != 1) return;
    disk::DirEntry& r = cursorRecord(e);
    if (!ask(SJS("ファイルを痕跡なく消します。ファイル名....") + questionName(r))) return;
    if (!ask(SJS("ただちにファイルは復活不能になります。いいですね？"))) return;
    plat::Operation operation(("directory editor: Wipe of " + recordPath(e, r)).c_str());
    // A directory or FAT the disk layer will not write back (not read
    // completely) could not record the deletion: the data is left alone.
    if (e.image->unreadable) {
        report(SJ("ディレクトリが書き込めません"));
        return;
    }
    if (!e.fat->complete) {
        report(SJ("ＦＡＴが書き込めません"));
        return;
    }
    if (inDataArea(e, r.firstCluster)) {
        if (disk::zeroChain(*e.session, r.firstCluster) != 1) {
            // The record stays live; what was zeroed before the failure is gone.
            report(SJ("ディスクに書き込めません"));
            return;
        }
        disk::freeChain(*e.fat, r.firstCluster);
    }
    deleteLongNameSet(e);
    r.name[0] = 0xE5;
    redrawAll(e);
    // A failed write leaves the deletion in memory, flagged, for a later Write.
    if (disk::writeDirectory(*e.session, e.dirCluster, e.lastSlot, *e.image) != 1) {
        e.directoryChanged = true;
        e.fatChanged = true;
        report(SJ("ディレクトリが書き込めません"));
        return;
    }
    if (disk::writeFat(e.drive, *e.dp, *e.fat) != 1) {
        e.fatChanged = true;
        report(SJ("ＦＡＴが書き込めません"));
    }
}

}  // namespace directory

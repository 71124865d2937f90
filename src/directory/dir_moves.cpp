// Cursor moves, paging, entering directories and the write-back of the
// directory and the FAT.
#include <cstring>
#include <string>

#include "directory/dir_internal.h"
#include "directory/dir_ops.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace directory {

namespace {

// The last list row (H-3).
int lastListRow(const DirectoryEditorState& e) { return e.usable - 3; }

// Where the path's last component (the "*.*") begins.
char* pathTail(char* path) { return path + lastSeparator(path, std::strlen(path)) + 1; }

}  // namespace

bool askYes(const char* question) { return screen::messageBox(23, 10, question, screen::yesNoBox)[0] == 'y'; }
void report(const char* text) { screen::messageBox(23, 14, text, screen::reportBox); }

long lastSeparator(const char* path, size_t n) {
    const auto* start = reinterpret_cast<const uint8_t*>(path);
    long found = -1;
    for (size_t i = 0; i < n && path[i] != 0; ++i)
        if (path[i] == '\\' && screen::sjisByteClass(start, start + i) != 2) found = static_cast<long>(i);
    return found;
}

void moveUp(DirectoryEditorState& e) {
    if (e.cursorSlot <= 0) return;
    --e.cursorSlot;
    if (e.cursorSlot < e.topSlot) {
        e.topSlot = e.cursorSlot;
        const int x = screen::originX, y = screen::originY;
        screen::scrollRectDown(x + 2, y + 5, x + 55, y + lastListRow(e), 1);
        drawSlotLine(e, 5, e.cursorSlot);
        screen::refreshRows(y + 5, y + lastListRow(e));
    }
}

void moveDown(DirectoryEditorState& e) {
    if (e.cursorSlot >= e.lastSlot) return;
    ++e.cursorSlot;
    if (e.cursorSlot > lastVisibleSlot(e)) {
        ++e.topSlot;
        const int x = screen::originX, y = screen::originY;
        screen::scrollRectUp(x + 2, y + 5, x + 55, y + lastListRow(e), 1);
        drawSlotLine(e, lastListRow(e), e.cursorSlot);
        screen::refreshRows(y + 5, y + lastListRow(e));
    }
}

void pageDown(DirectoryEditorState& e) {
    if (lastVisibleSlot(e) >= e.lastSlot) return;
    const int page = e.usable - 7;
    e.topSlot += page;
    e.cursorSlot += page;
    if (e.cursorSlot > e.lastSlot) e.cursorSlot = e.lastSlot;
    drawEntryList(e);
}

void pageUp(DirectoryEditorState& e) {
    const int page = e.usable - 7;
    if (e.topSlot > e.usable - 8) {
        e.topSlot -= page;
        e.cursorSlot -= page;
    } else {
        e.topSlot = 0;
        e.cursorSlot = 0;
    }
    drawEntryList(e);
}

void loadDirectory(DirectoryEditorState& e) {
    disk::readDirectory(*e.session, e.dirCluster, e.lastSlot, *e.image);
}

void enterDirectory(DirectoryEditorState& e) {
    if (e.lastSlot < 0) return;
    const disk::DirEntry& r = e.image->entry[e.cursorSlot];
    if ((r.attributes & 0x10) == 0) return;
    // The "." record leads nowhere: nothing is asked.
    if (r.name[0] == '.' && r.name[1] != '.') return;
    if (!writeBackLeavingDirectory(e)) return;
    if (r.name[0] == '.') {
        // "..": back to the parent, the cursor on the directory just left.
        const Cluster left = e.image->entry[0].firstCluster;
        const Cluster parent = r.firstCluster;
        char* tail = pathTail(e.currentPath);
        if (tail > e.currentPath) {
            const long up = lastSeparator(e.currentPath, static_cast<size_t>(tail - 1 - e.currentPath));
            e.currentPath[up + 1] = 0;
        }
        std::strcat(e.currentPath, e.currentPath[0] == 0 ? "\\*.*" : "*.*");
        drawPathLine(e);
        e.dirCluster = parent;
        loadDirectory(e);
        e.topSlot = 0;
        e.cursorSlot = 0;
        for (int i = 0; i <= e.lastSlot; ++i) {
            if (e.image->entry[i].firstCluster == left) {
                e.cursorSlot = i;
                if (i > e.usable - 8) e.topSlot = i - (e.usable - 8) / 2;
                break;
            }
        }
    } else {
        const std::string name = recordFileName(r);
        char* tail = pathTail(e.currentPath);
        *tail = 0;
        // A path that would not fit keeps its place: the directory is still
        // entered, the path line shows as much as fits.
        const size_t room = kPathSize - 1 - static_cast<size_t>(tail - e.currentPath);
        if (name.size() + 5 <= room) {
            std::strcat(e.currentPath, name.c_str());
            std::strcat(e.currentPath, "\\*.*");
        } else {
            std::strcat(e.currentPath, "*.*");
        }
        drawPathLine(e);
        e.dirCluster = r.firstCluster;
        loadDirectory(e);
        e.topSlot = 0;
        e.cursorSlot = e.lastSlot < 1 ? (e.lastSlot < 0 ? 0 : e.lastSlot) : 1;
    }
    drawEntryList(e);
    drawInfoPanel(e);
}

void goToParent(DirectoryEditorState& e) {
    if (e.lastSlot < 1) return;
    const disk::DirEntry& r = e.image->entry[1];
    if (r.name[0] != '.' || r.name[1] != '.') return;
    if (e.cursorSlot != 1) {
        paintCursor(e, false);
        e.cursorSlot = 1;
        if (e.topSlot > 1) {
            e.topSlot = 0;
            drawEntryList(e);
        }
    }
    enterDirectory(e);
}

namespace {

// The shared table holds changes the disk's FAT does not (the FAT editor's).
// A disk FAT that cannot be read cannot be compared: a complete table in
// memory may hold changes, one that is not complete is never written.
bool tableDiffersFromDisk(const DirectoryEditorState& e) {
    const int differs = disk::fatDiffersFromDisk(*e.session);
    return differs == 1 || (differs < 0 && e.fat->complete);
}

}  // namespace

bool unwrittenChanges(const DirectoryEditorState& e) {
    return e.directoryChanged || e.fatChanged || tableDiffersFromDisk(e);
}

namespace {

// Whether the disk layer will write each half that is to go: a directory
// image with an unreadable block and a FAT that was not read completely are
// never written. Checked before either half is written, so that a directory
// is never written whose FAT changes cannot follow; the failure is reported.
bool halvesWritable(const DirectoryEditorState& e, bool directory, bool fat, const char* directoryFailure) {
    if (directory && e.image->unreadable) {
        report(directoryFailure);
        return false;
    }
    if (fat && !e.fat->complete) {
        report(SJ("ＦＡＴが書き込めません"));
        return false;
    }
    return true;
}

// The label of the operation that writes the editor's changes.
std::string writeLabel(const DirectoryEditorState& e) {
    if (!e.actions.empty()) return "directory editor: " + e.actions;
    return "directory editor: Write of " + std::string(1, static_cast<char>('A' + e.drive)) + ":" +
           directoryPart(e.currentPath);
}

// fatToo: write the FAT also when this editor did not change it (the shared
// table differs from the disk).
int writeBoth(DirectoryEditorState& e, const char* directoryFailure, bool fatToo) {
    if (!halvesWritable(e, e.directoryChanged, e.fatChanged || fatToo, directoryFailure)) return -1;
    plat::Operation operation(writeLabel(e).c_str());
    if (e.directoryChanged) {
        if (disk::writeDirectory(*e.session, e.dirCluster, e.lastSlot, *e.image) != 1) {
            report(directoryFailure);
            return -1;
        }
        e.directoryChanged = false;
    }
    if (e.fatChanged || fatToo) {
        if (disk::writeFat(e.drive, *e.dp, *e.fat) != 1) {
            report(SJ("ＦＡＴが書き込めません"));
            return -1;
        }
        e.fatChanged = false;
    }
    e.actions.clear();
    return 1;
}

// The user declined: the image goes with the directory, the FAT is read
// again when it holds this editor's changes.
void dropChanges(DirectoryEditorState& e) {
    e.actions.clear();
    if (e.fatChanged) disk::readFat(e.drive, *e.dp, *e.fat);
    e.directoryChanged = false;
    e.fatChanged = false;
}

}  // namespace

int writeChanges(DirectoryEditorState& e, const char* directoryFailure) { return writeBoth(e, directoryFailure, false); }

int askWriteBackFirst(DirectoryEditorState& e) {
    const bool tableDiffers = !e.fatChanged && tableDiffersFromDisk(e);
    if (!e.directoryChanged && !e.fatChanged && !tableDiffers) return 1;
    if (!askYes(SJ("変更された内容をディスクに書き込んでいいですか"))) return 0;
    return writeBoth(e, SJ("ディレクトリが書き込めません"), tableDiffers);
}

bool writeBackLeavingDirectory(DirectoryEditorState& e) {
    if (!e.directoryChanged) return true;
    if (!askYes(SJ("変更された内容をディスクに書き込んでいいですか"))) {
        dropChanges(e);
        return true;
    }
    return writeBoth(e, SJ("ディスクに書き込めません"), false) == 1;
}

bool writeBackLeavingEditor(DirectoryEditorState& e) {
    if (!e.directoryChanged && !e.fatChanged) return true;
    if (!askYes(SJ("変更された内容をディスクに書き込んでいいですか"))) {
        dropChanges(e);
        return true;
    }
    return writeBoth(e, SJ("ディレクトリが書き込めません"), false) == 1;
}

void writeCommand(DirectoryEditorState& e) {
    if (!askYes(SJ("ディスクに書き込んでいいですか"))) return;
    if (!halvesWritable(e, true, e.fatChanged, SJ("ディレクトリが書き込めません"))) return;
    plat::Operation operation(writeLabel(e).c_str());
    // The Write command writes the directory even when nothing changed.
    if (disk::writeDirectory(*e.session, e.dirCluster, e.lastSlot, *e.image) != 1) {
        report(SJ("ディレクトリが書き込めません"));
        return;
    }
    e.directoryChanged = false;
    if (e.fatChanged) {
        if (disk::writeFat(e.drive, *e.dp, *e.fat) != 1) {
            report(SJ("ＦＡＴが書き込めません"));
            return;
        }
        e.fatChanged = false;
    }
    e.actions.clear();
}

}  // namespace directory

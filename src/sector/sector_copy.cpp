// Copy and paste of the page or a marked range, clearing the page, and the
// export and import of sectors to and from files.
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/destination.h"
#include "disk/fat.h"
#include "disk/sectorio.h"
#include "platform/files.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"

namespace sector {

using namespace screen;

namespace {

int offsetOf(const SectorEditorState& e) { return e.cursorRow * 16 + e.cursorCol; }

// Asks for the file name, offering the last one; false when cancelled.
bool askFileName(const char* message) {
    char name[kFileNameLimit + 2] = {};
    std::memcpy(name, globals.exportFileName, sizeof globals.exportFileName);
    if (editLine(23, 10, message, kFileNameLimit, name) != 0) return false;
    name[kFileNameLimit] = 0;
    std::memcpy(globals.exportFileName, name, kFileNameLimit + 1);
    return true;
}

// After a file transfer: the FAT and the page as the disk has them now.
void readBack(SectorEditorState& e) {
    disk::readFat(e.drive, *e.dp, *e.fat);
    disk::absoluteDiskIo(disk::diskRead, e.drive, *e.current, 1, e.page);
}

// A sector number typed in hexadecimal, as many digits as the last sector
// has; false for an empty answer.
bool askHexSector(const char* message, const SectorEditorState& e, uint32_t& out) {
    uint32_t last = disk::lastSector(*e.dp);
    int digits = 1;
    while (last >>= 4) ++digits;
    const char* answer = messageBox(23, 10, message, digits);
    if (answer[0] == 0) return false;
    out = hexToLong(answer);
    return true;
}

}  // namespace

void copyPage(SectorEditorState& e) {
    for (int i = 0; i < e.visibleRows; ++i)
        for (int c = 0; c < 16; ++c) fillCells(originX + 6 + 3 * c, originY + 7 + i, ' ', colNormal, 1);
    std::memcpy(e.copyBuffer, e.page, static_cast<size_t>(e.bytesPerSector));
    drawPage(e);
    e.wholeSector = true;
    e.rangeLength = 0;
}

void pastePage(SectorEditorState& e) {
    if (!e.wholeSector) {
        messageBox(23, 14, SJ("現在バッファは空です"), reportBox);
        return;
    }
    std::memcpy(e.page, e.copyBuffer, static_cast<size_t>(e.bytesPerSector));
    drawPage(e);
    e.modified = true;
}

void toggleRange(SectorEditorState& e) {
    if (e.mode == SectorEditorMode::edit) {
        e.copyRow = e.cursorRow;
        e.copyCol = e.cursorCol;
        e.mode = SectorEditorMode::copy;
    } else {
        e.mode = SectorEditorMode::edit;
    }
    e.redraw = true;
}

void endRange(SectorEditorState& e) {
    int a = e.copyRow * 16 + e.copyCol;
    int b = offsetOf(e);
    if (b < a) return;
    e.rangeLength = b - a + 1;
    std::memcpy(e.copyBuffer, e.page + a, static_cast<size_t>(e.rangeLength));
    e.wholeSector = false;
    e.mode = SectorEditorMode::edit;
    e.redraw = true;
}

void pasteRange(SectorEditorState& e) {
    if (e.rangeLength <= 0) return;
    int off = offsetOf(e);
    int n = e.rangeLength < e.bytesPerSector - off ? e.rangeLength : e.bytesPerSector - off;
    std::memcpy(e.page + off, e.copyBuffer, static_cast<size_t>(n));
    drawPage(e);
    e.modified = true;
}

void clearPage(SectorEditorState& e) {
    // Only a yes clears: a box that could not open answers nothing.
    if (messageBox(23, 10, SJ("このｾｸﾀ をすべてｸﾘｱします。 よろしいですか？"), yesNoBox)[0] != 'y') return;
    std::memset(e.page, 0, static_cast<size_t>(e.bytesPerSector));
    e.modified = true;
    drawPage(e);
}

void exportCurrent(SectorEditorState& e) {
    if (!askFileName(SJ("このｾｸﾀ を書き出すﾌｧｲﾙ名を指定して下さい"))) return;
    if (exportSectors(disk::destinationPath(globals.exportFileName, e.drive).c_str(), e.drive, e.bytesPerSector, *e.current, *e.current, e.copyBuffer) != 0) {
        messageBox(23, 10, SJ("ｾｸﾀ の書き出しに失敗しました"), reportBox);
        return;
    }
    readBack(e);
    drawPage(e);
}

void exportRange(SectorEditorState& e) {
    uint32_t first = 0, last = 0;
    if (!askHexSector(SJ("書き出す先頭のｾｸﾀ を１６進で入力して下さい"), e, first)) return;
    if (!askHexSector(SJ("書き出す最終のｾｸﾀ を１６進で入力して下さい"), e, last)) return;
    if (!askFileName(SJ("指定されたｾｸﾀ を書き出すﾌｧｲﾙ名を指定して下さい"))) return;
    if (exportSectors(disk::destinationPath(globals.exportFileName, e.drive).c_str(), e.drive, e.bytesPerSector, first, last, e.copyBuffer) != 0) {
        messageBox(23, 10, SJ("ｾｸﾀ の書き出しに失敗しました"), reportBox);
        return;
    }
    readBack(e);
    drawPage(e);
}

void importFile(SectorEditorState& e) {
    if (!askFileName(SJ("このｾｸﾀ 以降に書き込むﾌｧｲﾙ名を指定して下さい"))) return;
    char at[32];
    std::snprintf(at, sizeof at, " at sector 0x%X", static_cast<unsigned>(*e.current));
    plat::Operation operation((std::string("sector editor: import of ") + globals.exportFileName + at).c_str());
    if (importSectors(globals.exportFileName, e.drive, e.bytesPerSector, *e.current, e.copyBuffer,
                      disk::lastSector(*e.dp)) != 0) {
        messageBox(23, 10, SJ("ｾｸﾀ への書き込みに失敗しました"), reportBox);
    } else {
        readBack(e);
    }
    drawPage(e);
}

int exportSectors(const char* fileName, int drive, int bytesPerSector, uint32_t first, uint32_t last,
                  uint8_t* transfer) {
    // A host file over an image or device being edited is never opened.
    if (disk::destinationIsMountedDrive(fileName)) return -1;
    // A file on a drive is written through the drive: one operation.
    plat::Operation operation((std::string("sector editor: export to ") + fileName).c_str());
    plat::File* f = plat::fileOpen(fileName, "ab");
    if (!f) return -1;
    const auto size = static_cast<size_t>(bytesPerSector);
    for (int64_t s = static_cast<int32_t>(first); s <= static_cast<int32_t>(last); ++s) {
        if (disk::absoluteDiskIo(disk::diskRead, drive, static_cast<uint32_t>(s), 1, transfer) != 0 ||
            plat::fileWrite(f, transfer, size) != size) {
            plat::fileClose(f);
            return -1;
        }
    }
    return plat::fileClose(f) == 0 ? 0 : -1;
}

int importSectors(const char* fileName, int drive, int bytesPerSector, uint32_t first, uint8_t* transfer,
                  uint32_t limit) {
    plat::File* f = plat::fileOpen(fileName, "rb");
    if (!f) return -1;
    const auto size = static_cast<size_t>(bytesPerSector);
    for (uint64_t s = first;; ++s) {
        size_t got = plat::fileRead(f, transfer, size);
        if (got < size) {
            // The end of the file; a last block shorter than a sector is not written.
            bool failed = plat::fileError(f);
            plat::fileClose(f);
            return failed ? -1 : 0;
        }
        // Past the volume's last sector nothing is written.
        if (s > limit || disk::absoluteDiskIo(disk::diskWrite, drive, static_cast<uint32_t>(s), 1, transfer) != 0) {
            plat::fileClose(f);
            return -1;
        }
    }
}

}  // namespace sector

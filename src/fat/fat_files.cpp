// The chain copy into a file (Temp), the deletion of a chain and the
// clearing of the whole FAT.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disk/destination.h"
#include "disk/directory.h"
#include "disk/sectorio.h"
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace fat {

int pathDrive(const char* path) {
    const unsigned char c = static_cast<unsigned char>(path[0]);
    if (c == 0 || path[1] != ':') return -1;
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

CopyResult writeChainFile(const char* path, int drive, const disk::DriveParams& dp, const Cluster* list,
                           uint8_t* sectorBuffer) {
    CopyResult r;
    // A host file over an image or device being edited is never opened.
    if (disk::destinationIsMountedDrive(path)) return r;
    plat::File* f = plat::fileOpen(path, "wb");
    if (!f) return r;
    r.opened = true;
    const uint16_t bps = dp.bytesPerSector;
    const uint16_t perCluster = disk::sectorsPerCluster(dp);
    const Cluster end = disk::fatKind(dp).endMark;
    bool ok = true;
    for (const Cluster* c = list; ok && *c != end; ++c) {
        const uint32_t first = disk::clusterFirstSector(dp, *c);
        for (uint16_t i = 0; ok && i < perCluster; ++i) {
            if (disk::absoluteDiskIo(disk::diskRead, drive, first + i, 1, sectorBuffer) != 0) {
                // What the buffer holds after a failed read is another
                // sector's bytes, or nothing defined: the file gets zeros.
                std::memset(sectorBuffer, 0, bps);
                ++r.unreadable;
            }
            ok = plat::fileWrite(f, sectorBuffer, bps) == bps;
        }
    }
    if (plat::fileClose(f) != 0) ok = false;
    r.written = ok;
    if (!ok) plat::fileRemove(path);
    return r;
}

uint32_t takeDiskChanges(disk::FatTable& fat, const disk::FatTable& before, const disk::FatTable& after) {
    uint32_t changed = 0;
    const size_t n = std::min({fat.entry.size(), before.entry.size(), after.entry.size()});
    for (size_t i = 2; i < n; ++i) {
        if (before.entry[i] != after.entry[i]) {
            fat.entry[i] = after.entry[i];
            ++changed;
        }
    }
    return changed;
}

bool destinationHoldsChain(FatEditorState& st, const char* path) {
    int drive = -1;
    std::vector<std::array<uint8_t, 11>> names;
    if (!disk::resolveDrivePath(path, drive, names) || drive != st.drive) return false;
    disk::DirEntry record{};
    if (!disk::findPathRecord(*st.session, names, record)) return false;
    st.traceHead = chainStartOf(*st.fat, st.highest, cursorCluster(st));
    fatListIntoBuffer(st, st.traceHead);
    std::vector<uint8_t> copied(static_cast<size_t>(st.highest) + 1, 0);
    for (size_t i = 0; i < st.chainCapacity && st.chain[i] != st.endMark; ++i)
        if (st.chain[i] <= st.highest) copied[st.chain[i]] = 1;
    // The record's chain as the file services will free it, at most one
    // step per cluster.
    Cluster x = record.firstCluster;
    for (uint32_t steps = 0; steps <= st.highest && x >= 2 && x <= st.highest; ++steps) {
        if (copied[x]) return true;
        x = disk::nextCluster(*st.fat, x);
    }
    return false;
}

namespace {

// The report after a copy that met unreadable sectors.
void reportUnreadable(uint32_t count) {
    std::string text = SJS("読めないセクタを０で埋めました");  // one box line of 30 bytes
    text += SJS("セクタ数：");
    char digits[12];
    formatPanelDecimal(count, digits);
    text += digits;
    report(kBoxX, kReportRow, text.c_str());
}

}  // namespace

void copyChainToFile(FatEditorState& st) {
    const char* answer = askText(kBoxX, kReportRow, message(Message::askTempName), 12);
    if (!answer[0]) return;
    char typed[13] = {};
    std::strncpy(typed, answer, 12);
    const std::string destination = disk::destinationPath(typed, st.drive);
    const char* path = destination.c_str();
    // A file written onto this drive takes its clusters from the disk's FAT:
    // changes that live only in memory are written first, or no copy is made.
    const bool sameDrive = pathDrive(path) == st.drive;
    if (sameDrive && destinationHoldsChain(st, path)) {
        report(24, kReportRow, message(Message::cannotOpenTemp));
        return;
    }
    if (sameDrive && disk::fatDiffersFromDisk(*st.session) != 0) {
        if (!askYes(kBoxX, kAskRow, message(Message::askWriteChanges))) return;
        if (!writeFatReported(st)) return;
    }
    st.traceHead = chainStartOf(*st.fat, st.highest, cursorCluster(st));
    fatListIntoBuffer(st, st.traceHead);
    disk::FatTable before;
    const bool track = sameDrive && disk::readFat(st.drive, *st.dp, before) != disk::fatUnreadable;
    plat::beginOperation((std::string("FAT editor: Temp to ") + path).c_str());
    const CopyResult r = writeChainFile(path, st.drive, *st.dp, st.chain.get(), st.session->work.sectorBuffer.data());
    plat::endOperation();
    st.dump.bufferHolds = false;
    if (!r.opened) {
        report(24, kReportRow, message(Message::cannotOpenTemp));
        return;
    }
    // Only the entries the file took (or gave back) change here.
    disk::FatTable after;
    if (track && disk::readFat(st.drive, *st.dp, after) != disk::fatUnreadable && takeDiskChanges(*st.fat, before, after) > 0)
        st.redrawAll = true;
    if (!r.written) report(kBoxX, kReportRow, message(Message::cannotWrite));
    if (r.unreadable > 0) reportUnreadable(r.unreadable);
}

void deleteChain(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    const Cluster e = entryOf(st, k);
    // Clusters 0 and 1 hold the media byte, not a chain; past the highest
    // cluster there is none.
    if (k < 2 || k > st.highest || e == 0 || e == st.badMark) {
        screen::beep();
        return;
    }
    if (!askYes(kBoxX, kAskRow, message(Message::askDeleteChain))) return;
    disk::freeChain(*st.fat, chainStartOf(*st.fat, st.highest, k));
    emptyChainBuffer(st);
    st.fatEdited = true;
    drawFatGrid(st, -1);
    // The panel's in-use and free counts change with the grid.
    drawCounts(st);
    screen::refreshRows(screen::originY + 9, screen::originY + 10);
}

void clearFat(FatEditorState& st) {
    if (!askYes(kBoxX, kAskRow, message(Message::askClearFat))) return;
    for (uint32_t n = 2; n <= st.highest; ++n) setEntry(st, static_cast<Cluster>(n), 0);
    emptyChainBuffer(st);
    st.fatEdited = true;
    st.redrawAll = true;
}

}  // namespace fat

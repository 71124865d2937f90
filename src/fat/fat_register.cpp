// The owner of a chain, and a root directory entry made for a chain that
// has none.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "disk/directory.h"
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "format/fatfmt.h"
#include "platform/dosfs.h"
#include "screen/reports.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace fat {

disk::OwnerResult (*ownerSearch)(disk::DriveSession&, Cluster, char*) = disk::findOwner;
disk::OwnerResult (*reachingOwnerSearch)(disk::DriveSession&, Cluster, char*) = disk::findOwnerReaching;
disk::RootEntryResult (*rootEntryMaker)(disk::DriveSession&, const char*, uint8_t, uint16_t, uint16_t, Cluster,
                                        uint32_t) = disk::addRootEntry;

void resetSeams() {
    ownerSearch = disk::findOwner;
    reachingOwnerSearch = disk::findOwnerReaching;
    rootEntryMaker = disk::addRootEntry;
    allocationsLeft = -1;
}

bool entryNameText(const char* typed, char text[13], uint8_t shortName[11]) {
    if (!fatfmt::makeShortName(typed, shortName, true)) return false;
    int n = 0;
    int nameEnd = 8;
    while (nameEnd > 0 && shortName[nameEnd - 1] == ' ') --nameEnd;
    for (int i = 0; i < nameEnd; ++i) text[n++] = static_cast<char>(shortName[i]);
    int extEnd = 11;
    while (extEnd > 8 && shortName[extEnd - 1] == ' ') --extEnd;
    if (extEnd > 8) {
        text[n++] = '.';
        for (int i = 8; i < extEnd; ++i) text[n++] = static_cast<char>(shortName[i]);
    }
    text[n] = 0;
    return true;
}

bool rootHasName(disk::DriveSession& session, const uint8_t shortName[11]) {
    std::unique_ptr<disk::DirectoryImage> image(new (std::nothrow) disk::DirectoryImage);
    if (!image) return false;
    int lastSlot = -1;
    disk::readDirectory(session, 0, lastSlot, *image);
    for (int i = 0; i <= lastSlot; ++i) {
        const disk::DirEntry& e = image->entry[i];
        if (e.name[0] == 0xE5 || (e.attributes & 0x0F) == 0x0F || (e.attributes & 0x08)) continue;
        if (fatfmt::sameShortName(reinterpret_cast<const uint8_t*>(&e), shortName)) return true;
    }
    return false;
}

bool chainFileSize(int32_t length, const disk::DriveParams& dp, uint32_t& size) {
    if (length < 0) return false;
    size = static_cast<uint32_t>(length) * disk::clusterBytes(dp);
    return true;
}

namespace {

// The first cluster of the chain under the cursor, or 0 (after the message
// `text`) when the cursor is on cluster 0 or 1 or on a free cluster.
Cluster chainUnderCursor(const FatEditorState& st, Message text) {
    const Cluster k = cursorCluster(st);
    if (k < 2 || k > st.highest || entryOf(st, k) == 0) {
        report(kBoxX, kReportRow, message(text));
        return 0;
    }
    return chainStartOf(*st.fat, st.highest, k);
}

// The owner search for chain h: 1 found (owner filled), 0 none, -1 failed
// (a memory shortage is reported here).
int searchOwner(FatEditorState& st, Cluster h, char owner[32]) {
    const disk::OwnerResult found = ownerSearch(*st.session, h, owner);
    if (const char* tag = disk::noMemoryTag(found)) screen::reportNoMemory(tag);
    return found.code;
}

}  // namespace

void findChainOwner(FatEditorState& st) {
    const Cluster h = chainUnderCursor(st, Message::belongsToNothing);
    if (h == 0) return;
    char owner[32] = {};
    int r = searchOwner(st, h, owner);
    // A chain that leads into a loop, or joins another one, has a first
    // cluster that walking back need not find: the record whose chain
    // reaches the cluster is the owner.
    if (r == 0) {
        const disk::OwnerResult found = reachingOwnerSearch(*st.session, cursorCluster(st), owner);
        if (const char* tag = disk::noMemoryTag(found)) screen::reportNoMemory(tag);
        r = found.code;
    }
    if (r == 1) {
        std::string text = SJS("このｸﾗｽﾀは");
        text += owner;
        text += SJS("に属します");
        report(kBoxX, kReportRow, text.c_str());
    } else if (r == 0) {
        report(kBoxX, kReportRow, message(Message::belongsToNothing));
    }
}

void makeRootEntry(FatEditorState& st) {
    const Cluster h = chainUnderCursor(st, Message::chooseChained);
    if (h == 0) return;
    char owner[32] = {};
    const int r = searchOwner(st, h, owner);
    if (r == 1) report(24, kReportRow, message(Message::chainOwned));
    if (r != 0) return;
    // A chain that never ends has no size to record, as a file or a
    // directory.
    const int32_t length = fatLength(st, h);
    if (length < 0) {
        report(24, kReportRow, message(Message::registerFailed));
        return;
    }
    // The entry must not point at clusters the disk's FAT calls free: a
    // FAT that cannot be written stops the command. fatEdited starts
    // cleared at every editor start while the table keeps changes declined
    // earlier, so the disk's FAT is asked as well.
    const bool unwritten = st.fatEdited || disk::fatDiffersFromDisk(*st.session) != 0;
    if (unwritten && askYes(kBoxX, kAskRow, message(Message::askWriteChanges)) && !writeFatReported(st)) return;
    const char* answer = askText(kBoxX, kReportRow, message(Message::askFileName), 12);
    if (!answer[0]) return;
    char name[13];
    uint8_t shortName[11];
    if (!entryNameText(answer, name, shortName) || rootHasName(*st.session, shortName)) {
        report(24, kReportRow, message(Message::registerFailed));
        return;
    }
    const bool file = askYes(24, kReportRow, message(Message::askFileOrDirectory));
    uint32_t size = 0;
    if (file) chainFileSize(length, *st.dp, size);
    // The record is stamped with the time it is made (a date 0 is no date).
    uint16_t date = 0, time = 0;
    plat::dosfs::nowDateTime(date, time);
    char label[96];
    std::snprintf(label, sizeof label, "FAT editor: maKfil of %c:\\%s at cluster 0x%X", 'A' + st.drive, name,
                  static_cast<unsigned>(h));
    plat::beginOperation(label);
    const disk::RootEntryResult made = rootEntryMaker(*st.session, name, file ? 0x00 : 0x10, date, time, h, size);
    plat::endOperation();
    if (const char* tag = disk::noMemoryTag(made)) screen::reportNoMemory(tag);
    report(24, kReportRow, message(made.code < 0 ? Message::registerFailed : Message::registered));
}

}  // namespace fat

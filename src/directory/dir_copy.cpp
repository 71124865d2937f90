// Copy of the file under the cursor through the DOS file services, with its
// date, time and attributes; cleaning deleted records out of the directory.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "directory/dir_internal.h"
#include "disk/destination.h"
#include "disk/directory.h"
#include "directory/dir_ops.h"
#include "format/fatfmt.h"
#include "platform/dosfs.h"
#include "platform/files.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/sjis.h"

namespace directory {

using screen::messageBox;

namespace {

constexpr uint32_t kCopyBlock = 32768;

}  // namespace

std::string recordFileName(const disk::DirEntry& e) {
    char text[13];
    formatShortName(e, text, true);
    std::string name(text);
    // "NAME." is "NAME" to DOS; a host would keep the dot.
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

std::string directoryPart(const char* path) {
    const long cut = lastSeparator(path, std::strlen(path));
    return cut < 0 ? std::string("\\") : std::string(path, static_cast<size_t>(cut + 1));
}

std::string recordPath(const DirectoryEditorState& e, const disk::DirEntry& r) {
    return std::string(1, static_cast<char>('A' + e.drive)) + ":" + directoryPart(e.currentPath) + recordFileName(r);
}

std::string copyDestination(const std::string& answer, const std::string& fileName) {
    std::string d = answer;
    const auto* start = reinterpret_cast<const uint8_t*>(d.c_str());
    bool separator = !d.empty() && (d.back() == '\\' || d.back() == '/') &&
                     screen::sjisByteClass(start, start + d.size() - 1) != 2;
    if (!separator) d += '\\';
    return d + fileName;
}

bool sameDriveFile(const std::string& a, const std::string& b) {
    std::vector<std::array<uint8_t, 11>> na, nb;
    int da = -1, db = -1;
    if (!disk::resolveDrivePath(a, da, na) || !disk::resolveDrivePath(b, db, nb) || da != db) return false;
    if (na.size() != nb.size()) return false;
    for (size_t i = 0; i < na.size(); ++i)
        if (!fatfmt::sameShortName(na[i].data(), nb[i].data())) return false;
    return true;
}

void stampFile(const std::string& path, uint16_t date, uint16_t time, uint8_t attributes) {
    if (plat::File* f = plat::fileOpen(path.c_str(), "rb")) {
        plat::fileSetDateTime(f, date, time);
        plat::fileClose(f);
    } else {
        return;
    }
    plat::fileSetAttributes(path.c_str(), attributes);
}

CopyResult copyFileContents(const std::string& source, const char* sourceMode, const std::string& destination,
                            uint32_t size, bool toEnd) {
    // Opening the source itself for writing would empty it before it is read.
    if (sameDriveFile(source, destination)) return CopyResult::failed;
    // Nor may a host file be written over an image or device being edited.
    if (disk::destinationIsMountedDrive(destination)) return CopyResult::failed;
    plat::File* in = plat::fileOpen(source.c_str(), sourceMode);
    if (!in) return CopyResult::failed;
    plat::File* out = plat::fileOpen(destination.c_str(), "w+b");
    if (!out) {
        plat::fileClose(in);
        return CopyResult::failed;
    }
    bool ok = true;
    // A FAT file holds less than 4 GiB: up to the end fits in 32 bits.
    if (toEnd) size = 0xFFFFFFFFu;
    std::vector<uint8_t> buffer;
    if (size > 0) buffer.resize(std::min(size, kCopyBlock));
    uint32_t remaining = size;
    while (ok && remaining > 0) {
        const size_t n = std::min(remaining, kCopyBlock);
        const size_t got = plat::fileRead(in, buffer.data(), n);
        // A short read is the end of the file only when the whole file was
        // asked for; anything else is a failure.
        if (got != n && (!toEnd || plat::fileError(in))) ok = false;
        else if (plat::fileWrite(out, buffer.data(), got) != got) ok = false;
        if (got != n) break;
        remaining -= static_cast<uint32_t>(n);
    }
    plat::fileClose(in);
    if (plat::fileClose(out) != 0) ok = false;
    if (!ok) {
        // What was written is no copy: it goes, on a drive with its chain.
        plat::fileRemove(destination.c_str());
        return CopyResult::failed;
    }
    return CopyResult::done;
}

CopyResult copyFileWithStamp(const std::string& source, const std::string& destination, uint32_t size,
                             uint16_t date, uint16_t time, uint8_t attributes) {
    // The source is opened for update: a read-only file is not copied.
    if (copyFileContents(source, "r+b", destination, size, false) != CopyResult::done) return CopyResult::failed;
    stampFile(destination, date, time, attributes);
    return CopyResult::done;
}

int cleanDirectory(disk::DirectoryImage& image, int lastSlot) {
    int j = 0;
    // A record of an unreadable block moves with the others, marked as before.
    const bool marks = !image.lost.empty();
    for (int i = 0; i <= lastSlot && i < image.size(); ++i) {
        if (image.entry[i].name[0] == 0xE5 && !image.isLost(i)) continue;
        if (j != i) {
            image.entry[j] = image.entry[i];
            if (marks) image.lost[j] = image.lost[i];
        }
        ++j;
    }
    for (int i = j; i <= lastSlot && i < image.size(); ++i) {
        std::memset(&image.entry[i], 0, sizeof(disk::DirEntry));
        if (marks) image.lost[i] = 0;
    }
    image.lastSlot = j - 1;
    return j - 1;
}

void copyRecord(DirectoryEditorState& e) {
    // The copy reloads the directory and the FAT from the disk: what is not
    // written yet goes first, or no copy is made.
    if (askWriteBackFirst(e) != 1) return;
    const disk::DirEntry r = e.image->entry[e.cursorSlot];
    const std::string question = questionName(r) + SJS("　をCOPYします　　COPY先のディレクトリは？");
    const std::string answer = messageBox(23, 10, question.c_str(), 24);
    if (answer.empty()) return;
    const std::string destination = copyDestination(disk::destinationPath(answer, e.drive), recordFileName(r));
    plat::beginOperation(("directory editor: Copy onto " + destination).c_str());
    const CopyResult copied = copyFileWithStamp(recordPath(e, r), destination, r.size, r.date, r.time, r.attributes);
    plat::endOperation();
    if (copied != CopyResult::done) {
        report(SJ("COPYは失敗しました"));
        return;
    }
    report(SJ("COPYは終了しました"));
    // The FAT first: a copy into this directory may have given it a cluster.
    disk::readFat(e.drive, *e.dp, *e.fat);
    loadDirectory(e);
    if (e.cursorSlot > e.lastSlot) e.cursorSlot = e.lastSlot < 0 ? 0 : e.lastSlot;
    if (e.topSlot > e.cursorSlot) e.topSlot = e.cursorSlot;
    drawEntryList(e);
    drawInfoPanel(e);
}

void cleanCommand(DirectoryEditorState& e) {
    if (messageBox(23, 10, SJ("ディレクトリの掃除をしますか"), screen::yesNoBox)[0] == 'n') return;
    e.lastSlot = cleanDirectory(*e.image, e.lastSlot);
    noteAction(e, "Clean of " + std::string(1, static_cast<char>('A' + e.drive)) + ":" + directoryPart(e.currentPath));
    e.cursorSlot = 0;
    e.topSlot = 0;
    e.directoryChanged = true;
    drawEntryList(e);
    drawInfoPanel(e);
}

}  // namespace directory

// The listing: one line per record, the record classes and the INFO panel.
#include <cstring>

#include "directory/dir_internal.h"
#include "disk/fat.h"
#include "format/fatfmt.h"
#include "screen/convert.h"
#include "screen/frame.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace directory {

namespace {

using disk::DirEntry;

// Right-aligned decimal in `width` columns, blank-filled (zero-filled when
// zeroFill) on the left; the value must fit.
void putNumber(char* out, uint32_t value, int width, bool zeroFill = false) {
    char digits[24];
    const int n = screen::formatDecimal(value, digits);
    std::memset(out, zeroFill ? '0' : ' ', static_cast<size_t>(width - n));
    std::memcpy(out + width - n, digits, static_cast<size_t>(n));
}

// The size column: nine characters. Sizes from 1,000,000,000 bytes are shown
// in KiB with a 'K' (at most 4,194,303K).
void putSize(char* out, uint32_t size) {
    if (size <= 999999999u) {
        putNumber(out, size, 9);
        return;
    }
    putNumber(out, size / 1024, 8);
    out[8] = 'K';
}

// Lower-case hexadecimal, right-aligned in 4 columns.
void putCluster(char* out, Cluster value) {
    char digits[24];
    const int n = screen::formatHexShort(value, digits, true);
    std::memset(out, ' ', static_cast<size_t>(4 - n));
    std::memcpy(out + 4 - n, digits, static_cast<size_t>(n));
}

// The byte a long-name unit shows as. A unit whose low byte is zero (U+3000,
// U+4E00 and many more) shows as a blank: a zero byte would end the line
// there and leave the rest of the row as it was.
char unitByte(uint16_t unit) {
    if (unit >= 0xFF60 && unit <= 0xFF9F) return static_cast<char>((unit & 0xFF) + 0x40);
    if ((unit & 0xFF) == 0) return ' ';
    return static_cast<char>(unit & 0xFF);
}

int formatLongNameLine(const DirEntry& r, char* line) {
    uint8_t b[32];
    disk::encodeDirEntry(r, b);
    std::memset(line, ' ', kLongLineLength);
    line[kLongLineLength] = 0;
    const uint8_t order = b[fatfmt::lfn::order];
    const bool deleted = order == fatfmt::kDeleted;
    line[1] = deleted ? '?' : (order & fatfmt::lfn::lastMark) != 0 ? '-' : '+';
    line[2] = '[';
    line[3] = deleted ? ' ' : static_cast<char>(0x30 + (order & 0x0F));
    line[4] = ']';
    // Units 0-4, 5-10 and 11-12: each group ends at a unit 0x0000 or 0xFFFF.
    static const int groups[3][2] = {{0, 5}, {5, 11}, {11, 13}};
    int at = 6;
    for (const auto& g : groups) {
        for (int k = g[0]; k < g[1]; ++k) {
            const uint16_t unit = fatfmt::longNameUnit(b, k);
            if (unit == 0x0000 || unit == 0xFFFF) break;
            line[at++] = unitByte(unit);
        }
    }
    return kLongLineLength;
}

// A field copied up to its first zero byte, at most n bytes.
void appendField(char* line, const uint8_t* field, int n) {
    char part[9];
    std::memcpy(part, field, static_cast<size_t>(n));
    part[n] = 0;
    screen::appendBounded(line, part, n);
}

}  // namespace

int formatEntryLine(const DirEntry& r, char line[kLongLineLength + 1]) {
    if (isLongName(r)) return formatLongNameLine(r, line);
    line[0] = 0;
    appendField(line, r.name, 8);
    if (line[0] != 0) {
        if (r.name[0] == fatfmt::kDeleted) line[0] = '?';
        else line[0] = static_cast<char>(fatfmt::shownFirstByte(r.name[0]));
    }
    if ((r.attributes & 0x18) != 0 && r.extension[0] == ' ') {
        std::strcat(line, "    ");
    } else {
        std::strcat(line, ".");
        appendField(line, r.extension, 3);
    }
    // A zero byte in a field moves the rest of the line left; blanks keep the
    // line at its 50 characters.
    char* p = line + std::strlen(line);
    char* end = line + kShortLineLength;
    std::memset(p, ' ', static_cast<size_t>(end - p));
    *end = 0;
    // p: where column 12 would be with full-length fields.
    char* f = p;  // column 12: a blank
    if (r.attributes & 0x08) std::memcpy(f + 1, "    <VOL>", 9);
    else if (r.attributes & 0x10) std::memcpy(f + 1, "    <DIR>", 9);
    else putSize(f + 1, r.size);
    // Date YY-MM-DD from f + 11.
    putNumber(f + 11, static_cast<uint32_t>((((r.date >> 9) & 0x7F) + 80) % 100), 2, true);
    f[13] = '-';
    putNumber(f + 14, (r.date >> 5) & 0x0F, 2);
    f[16] = '-';
    putNumber(f + 17, r.date & 0x1F, 2);
    // Time HH:MM from f + 20.
    putNumber(f + 20, (r.time >> 11) & 0x1F, 2);
    f[22] = ':';
    putNumber(f + 23, (r.time >> 5) & 0x3F, 2);
    // Flags from f + 26.
    static const struct {
        uint8_t bit;
        char letter;
    } flags[4] = {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x20, 'A'}};
    for (int i = 0; i < 4; ++i) f[26 + 2 * i] = (r.attributes & flags[i].bit) ? flags[i].letter : '-';
    putCluster(f + 34, r.firstCluster);
    f[38] = 0;
    // Shorter fields leave blanks at the end, never more than 50 characters.
    const size_t n = std::strlen(line);
    if (n < kShortLineLength) std::memset(line + n, ' ', kShortLineLength - n);
    line[kShortLineLength] = 0;
    return kShortLineLength;
}

uint8_t entryColour(uint8_t attributes, bool selected) {
    // Rows of the colour table's listing pairs: long name, system, volume
    // label, hidden, read-only, directory, other.
    int row = 6;
    if ((attributes & 0x0F) == 0x0F) row = 0;
    else if (attributes & 0x04) row = 1;
    else if (attributes & 0x08) row = 2;
    else if (attributes & 0x10) row = 5;
    else if (attributes & 0x01) row = 4;
    else if (attributes & 0x02) row = 3;
    return screen::colListing[row][selected ? 1 : 0];
}

EntryClass classifyEntry(const DirEntry& r) {
    const bool deleted = isDeleted(r);
    if (isLongName(r)) return deleted ? EntryClass::deletedLongName : EntryClass::longName;
    if (!deleted && (r.attributes & 0x04)) return EntryClass::systemFile;
    if (r.attributes & 0x10) return deleted ? EntryClass::deletedDirectory : EntryClass::directory;
    if (r.attributes & 0x08) return EntryClass::volumeLabel;
    return deleted ? EntryClass::deletedFile : EntryClass::userFile;
}

void countClasses(const disk::DirectoryImage& image, int lastSlot, int counts[kEntryClasses]) {
    for (int i = 0; i < kEntryClasses; ++i) counts[i] = 0;
    for (int i = 0; i <= lastSlot && i < image.size(); ++i)
        if (!image.isLost(i)) ++counts[static_cast<int>(classifyEntry(image.entry[i]))];
}

void formatShortName(const DirEntry& r, char out[13], bool raw) {
    int n = 0;
    for (int i = 0; i < 8 && r.name[i] != ' '; ++i) {
        uint8_t c = r.name[i];
        if (c == fatfmt::kDeleted && !raw) c = '?';
        else if (i == 0) c = fatfmt::shownFirstByte(c);
        out[n++] = static_cast<char>(c);
    }
    out[n++] = '.';
    for (int i = 0; i < 3 && r.extension[i] != ' '; ++i) out[n++] = static_cast<char>(r.extension[i]);
    out[n] = 0;
}

void formatQuestionName(const DirEntry& r, char out[13]) {
    out[0] = 0;
    appendField(out, r.name, 8);
    out[0] = static_cast<char>(fatfmt::shownFirstByte(static_cast<uint8_t>(out[0])));
    std::strcat(out, ".");
    appendField(out, r.extension, 3);
}

void drawEntryLine(int row, const DirEntry& r) {
    char line[kLongLineLength + 1];
    formatEntryLine(r, line);
    screen::putText(screen::originX + 2, screen::originY + row, line, entryColour(r.attributes, false));
}

void drawSlotLine(const DirectoryEditorState& e, int row, int slot) {
    if (!e.image->isLost(slot)) {
        drawEntryLine(row, e.image->entry[slot]);
        return;
    }
    char line[kLongLineLength + 1];
    std::memset(line, ' ', kLongLineLength);
    line[kLongLineLength] = 0;
    std::memcpy(line + 13, kLostMark, std::strlen(kLostMark));
    screen::putText(screen::originX + 2, screen::originY + row, line, screen::colNormal);
}

void drawEntryList(const DirectoryEditorState& e) {
    const int last = e.usable - 3;
    if (e.lastSlot < 0) {
        char blank[kLongLineLength + 1];
        std::memset(blank, ' ', kLongLineLength);
        blank[kLongLineLength] = 0;
        for (int row = 5; row <= last; ++row) screen::putText(screen::originX + 2, screen::originY + row, blank, screen::colNormal);
        screen::putText(screen::originX + 3, screen::originY + 5, "< NO FILE >", screen::colNormal);
        screen::refreshRows(screen::originY + 5, screen::originY + last);
        return;
    }
    for (int i = e.topSlot; i <= lastVisibleSlot(e); ++i) {
        const int row = listRow(e, i);
        if (i <= e.lastSlot) {
            drawSlotLine(e, row, i);
        } else {
            char blank[kLongLineLength + 1];
            std::memset(blank, ' ', kLongLineLength);
            blank[kLongLineLength] = 0;
            screen::putText(screen::originX + 2, screen::originY + row, blank, screen::colNormal);
        }
    }
    screen::refreshRows(screen::originY + 5, screen::originY + last);
}

void drawDriveSpace(const DirectoryEditorState& e) {
    const uint32_t cluster = disk::clusterBytes(*e.dp);
    screen::drawSpaceFields(cluster * static_cast<uint32_t>(e.dp->highestCluster - 1),
                            cluster * disk::countFreeClusters(*e.fat));
}

void drawInfoPanel(const DirectoryEditorState& e) {
    static const char* const labels[kEntryClasses] = {
        "SYSTEM FILE   ", "VOLUME LABEL  ", "DIRECTORY     ", "LFN ENTRY     ",
        "USER'S FILE   ", SJ("削除DIRECTORY "), SJ("削除FILE      "), SJ("削除LFN       "),
    };
    int counts[kEntryClasses];
    countClasses(*e.image, e.lastSlot, counts);
    screen::clearRightPanel();
    for (int i = 0; i < kEntryClasses; ++i) {
        const int y = screen::originY + 5 + i;
        screen::putText(screen::originX + 56, y, labels[i], screen::colCaption);
        char digits[24];
        const int n = screen::formatDecimal(static_cast<uint32_t>(counts[i]), digits);
        digits[n] = 0;
        screen::putText(screen::originX + 78 - n, y, digits, screen::colNormal);
    }
    screen::refreshRows(screen::originY + 4, screen::originY + e.usable - 3);
    // The counts change with the records, and the header's Free with them.
    drawDriveSpace(e);
}

void drawCursorLine(const DirectoryEditorState& e) {
    if (e.lastSlot < 0 || e.cursorSlot < e.topSlot || e.cursorSlot > lastVisibleSlot(e)) return;
    const int row = listRow(e, e.cursorSlot);
    drawSlotLine(e, row, e.cursorSlot);
    screen::refreshRows(screen::originY + row, screen::originY + row);
}

void markDeletedNames(char* path) {
    // 0xE5 at the start of a name is the mark of a deleted directory, not a
    // lead byte: '?' as in the listing. A 0x5C trail byte is no separator.
    bool nameStart = true;
    for (auto* p = reinterpret_cast<uint8_t*>(path); *p; ++p) {
        if (nameStart && *p == fatfmt::kDeleted) *p = '?';
        if (fatfmt::isLeadByte(*p) && p[1] != 0) {
            ++p;
            nameStart = false;
            continue;
        }
        nameStart = *p == '\\';
    }
}

void drawPathLine(const DirectoryEditorState& e) {
    char blanks[41];
    std::memset(blanks, ' ', 40);
    blanks[40] = 0;
    const int y = screen::originY + 2;
    screen::putText(screen::originX + 9, y, blanks, screen::colNormal);
    char shown[41];
    screen::copyBounded(shown, e.currentPath, 40);
    markDeletedNames(shown);
    // A double-byte character cut in two is not shown.
    const auto* start = reinterpret_cast<const uint8_t*>(shown);
    if (std::strlen(shown) == 40 && screen::sjisByteClass(start, start + 39) == 1) shown[39] = 0;
    screen::putText(screen::originX + 9, y, shown, screen::colNormal);
    screen::refreshRows(y, y);
    drawDriveSpace(e);
}

void paintCursor(const DirectoryEditorState& e, bool on) {
    if (e.lastSlot < 0) {
        if (on) {
            screen::setAttrRun(screen::originX + 2, screen::originY + 5, 0xF1, kShortLineLength);
            screen::refreshRows(screen::originY + 5, screen::originY + 5);
        }
        return;
    }
    if (e.cursorSlot < e.topSlot || e.cursorSlot > lastVisibleSlot(e)) return;
    const int row = listRow(e, e.cursorSlot);
    screen::setAttrRun(screen::originX + 2, screen::originY + row,
                       entryColour(e.image->entry[e.cursorSlot].attributes, on), kShortLineLength);
    screen::refreshRows(screen::originY + row, screen::originY + row);
}

}  // namespace directory

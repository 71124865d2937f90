// Directory records into the directory editor's listing: a whole directory
// image (up to 1024 records) set up as the editor's start sets it up, the
// list window drawn from a fuzzed first slot, every record's listing line
// drawn on its own, the INFO panel's counts, and the long-name set finder
// and renumbering on every record.
//
// Input: byte 0 bit 0 the larger screen (100x40), bit 1 the list from the
// slot in bytes 1-2; then the drive geometry (the four header bytes of
// fuzz_volume.h); then the records, 32 bytes each (the rest of the image
// zero).
//
// What must hold besides the sanitizers: a listing line is 50 characters
// (51 for a long-name record) and drawing it changes nothing outside its
// row's line; the list window shows the records' lines and nothing else
// changes; the eight counts add up to the records up to the first end
// record and each is its class's; a long-name set found lies in front of
// its record, each member a live long-name record with the record's
// checksum and its distance as its number, the farthest marked last; the
// renumbering changes only the sequence bytes of the records in front,
// after which that set is found.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "directory/dir_internal.h"
#include "disk/directory.h"
#include "disk/longname.h"
#include "format/fatfmt.h"
#include "fuzz_volume.h"
#include "platform/fake.h"
#include "screen/screen.h"

namespace {

using directory::EntryClass;

const uint8_t* bytesOf(const disk::DirEntry& e) { return reinterpret_cast<const uint8_t*>(&e); }

// The class rules, on the raw bytes.
EntryClass classOf(const uint8_t* b) {
    const bool deleted = b[0] == 0xE5;
    const uint8_t a = b[11];
    if ((a & 0x0F) == 0x0F) return deleted ? EntryClass::deletedLongName : EntryClass::longName;
    if (!deleted && (a & 0x04)) return EntryClass::systemFile;
    if (a & 0x10) return deleted ? EntryClass::deletedDirectory : EntryClass::directory;
    if (a & 0x08) return EntryClass::volumeLabel;
    return deleted ? EntryClass::deletedFile : EntryClass::userFile;
}

// Only cells of row y from column x, n cells, differ.
void checkOnlyLine(const std::vector<uint16_t>& before, const plat::FakePlatform& f, int x, int y, int n) {
    const int w = f.video.columns;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == f.screen[i]) continue;
        const int cx = static_cast<int>(i % w), cy = static_cast<int>(i / w);
        FUZZ_CHECK(cy == y && cx >= x && cx < x + n);
    }
}

void checkLine(const disk::DirEntry& r, const plat::FakePlatform& f, int y) {
    char line[directory::kLongLineLength + 1];
    std::memset(line, 'x', sizeof line);
    const int n = directory::formatEntryLine(r, line);
    const bool lfn = (r.attributes & 0x0F) == 0x0F;
    FUZZ_CHECK(n == (lfn ? directory::kLongLineLength : directory::kShortLineLength));
    FUZZ_CHECK(std::memchr(line, 0, static_cast<size_t>(n)) == nullptr && line[n] == 0);
    const int x = screen::originX + 2;
    FUZZ_CHECK(f.textAt(x, y, n) == std::string(line, static_cast<size_t>(n)));
    const uint8_t colour = directory::entryColour(r.attributes, false);
    for (int i = 0; i < n; ++i) FUZZ_CHECK(f.attrAt(x + i, y) == colour);
}

void checkLongNames(const disk::DirectoryImage& image, disk::DirectoryImage& work, int lastSlot, const uint8_t* picks,
                    size_t pickCount) {
    for (int s = 1; s <= lastSlot; ++s) {
        int first = -1;
        if (!disk::findLongNameSet(image, s, first)) continue;
        FUZZ_CHECK(first >= 0 && first < s && s - first <= 20);
        const uint8_t sum = disk::shortNameChecksum(image.entry[s]);
        for (int k = first; k < s; ++k) {
            const uint8_t* b = bytesOf(image.entry[k]);
            FUZZ_CHECK((b[11] & 0x0F) == 0x0F && b[0] != 0xE5);
            FUZZ_CHECK(b[13] == sum && (b[0] & 0x1F) == s - k);
        }
        FUZZ_CHECK((bytesOf(image.entry[first])[0] & 0x40) != 0);
    }
    // The renumbering in front of a few records the input picks.
    for (size_t p = 0; p < pickCount && lastSlot > 0; ++p) {
        const int s = 1 + static_cast<int>((picks[2 * p] << 8 | picks[2 * p + 1]) % lastSlot);
        const int n = disk::restoreLongNameSet(work, s);
        FUZZ_CHECK(n >= 0 && n <= 20 && n <= s);
        for (int k = 0; k < image.size(); ++k) {
            const uint8_t* a = bytesOf(image.entry[k]);
            const uint8_t* b = bytesOf(work.entry[k]);
            const bool renumbered = k >= s - n && k < s;
            FUZZ_CHECK(std::memcmp(a + 1, b + 1, 31) == 0);
            if (!renumbered) {
                FUZZ_CHECK(a[0] == b[0]);
                continue;
            }
            FUZZ_CHECK((a[11] & 0x0F) == 0x0F);
            FUZZ_CHECK(a[13] == disk::shortNameChecksum(image.entry[s]));
            FUZZ_CHECK(b[0] == (s - k) + (k == s - n ? 0x40 : 0));
        }
        if (n > 0) {
            int first = -1;
            FUZZ_CHECK(disk::findLongNameSet(work, s, first) && first == s - n);
        }
        // Back as it was for the next pick.
        for (int k = s - n; k < s; ++k) work.entry[k] = image.entry[k];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const bool large = data[0] & 1, fromSlot = data[0] & 2;
    const uint16_t slotPick = static_cast<uint16_t>(data[1] << 8 | data[2]);
    fuzzvol::Volume v;
    if (!fuzzvol::make(data + 3, 4, v)) return 0;
    fuzzvol::Mounted m(v, large ? 100 : 80, large ? 40 : 25);
    plat::FakePlatform& f = m.scope.fake;
    screen::startScreen();

    auto image = std::make_unique<disk::DirectoryImage>();
    const size_t imageBytes = image->entry.size() * sizeof(disk::DirEntry);
    std::memset(image->entry.data(), 0, imageBytes);
    const uint8_t* records = data + 7;
    const size_t recordBytes = std::min(size - 7, imageBytes);
    std::memcpy(image->entry.data(), records, recordBytes);
    // As the directory is read: the records up to the first end record.
    int lastSlot = -1;
    while (lastSlot + 1 < image->size() && image->entry[lastSlot + 1].name[0] != 0) ++lastSlot;
    image->lastSlot = lastSlot;

    // The editor as its start leaves it, the list from a slot of the input.
    directory::DirectoryEditorState e;
    e.session = &m.session;
    e.drive = m.session.drive;
    e.dp = &m.session.dp;
    e.fat = &m.session.fat;
    e.image = image.get();
    e.usable = screen::usableRows;
    e.lastSlot = lastSlot;
    if (fromSlot && lastSlot >= 0) e.cursorSlot = e.topSlot = slotPick % (lastSlot + 1);
    directory::drawFixedParts("   INFO   ");
    directory::drawPathLine(e);

    // The list window: its lines, and nothing outside them.
    {
        const std::vector<uint16_t> before = f.screen;
        directory::drawEntryList(e);
        const int w = f.video.columns;
        const int first = screen::originY + 5, last = screen::originY + e.usable - 3;
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == f.screen[i]) continue;
            const int cx = static_cast<int>(i % w) - screen::originX, cy = static_cast<int>(i / w);
            FUZZ_CHECK(cy >= first && cy <= last && cx >= 2 && cx < 2 + directory::kLongLineLength);
        }
        for (int y = first; y <= last && lastSlot >= 0; ++y) {
            const int slot = e.topSlot + y - first;
            if (slot <= lastSlot) checkLine(image->entry[slot], f, y);
            else FUZZ_CHECK(f.textAt(screen::originX + 2, y, directory::kLongLineLength) ==
                            std::string(directory::kLongLineLength, ' '));
        }
    }
    // Every record's line drawn on its own, on a row the list could use.
    const int row = 5 + static_cast<int>(slotPick % static_cast<unsigned>(e.usable - 7));
    for (int i = 0; i <= lastSlot; ++i) {
        const std::vector<uint16_t> before = f.screen;
        directory::drawEntryLine(row, image->entry[i]);
        const int n = (image->entry[i].attributes & 0x0F) == 0x0F ? directory::kLongLineLength : directory::kShortLineLength;
        checkOnlyLine(before, f, screen::originX + 2, screen::originY + row, n);
        checkLine(image->entry[i], f, screen::originY + row);
    }

    // The INFO panel: each count its class's, together the records counted.
    {
        int counts[directory::kEntryClasses];
        directory::countClasses(*image, lastSlot, counts);
        int mine[directory::kEntryClasses] = {};
        for (int i = 0; i <= lastSlot; ++i) {
            const EntryClass c = directory::classifyEntry(image->entry[i]);
            FUZZ_CHECK(c == classOf(bytesOf(image->entry[i])));
            ++mine[static_cast<int>(c)];
        }
        int total = 0;
        for (int i = 0; i < directory::kEntryClasses; ++i) {
            FUZZ_CHECK(counts[i] == mine[i]);
            total += counts[i];
        }
        FUZZ_CHECK(total == lastSlot + 1);
        directory::drawInfoPanel(e);
        for (int i = 0; i < directory::kEntryClasses; ++i) {
            const std::string digits = std::to_string(counts[i]);
            const int n = static_cast<int>(digits.size());
            FUZZ_CHECK(f.textAt(screen::originX + 78 - n, screen::originY + 5 + i, n) == digits);
            FUZZ_CHECK(f.charAt(screen::originX + 77 - n, screen::originY + 5 + i) == ' ');
        }
    }

    auto work = std::make_unique<disk::DirectoryImage>(*image);
    // Picks for the renumbering: the last bytes of the input, two each.
    const size_t picks = size >= 7 + 16 ? 8 : 0;
    checkLongNames(*image, *work, lastSlot, data + size - 16, picks);
    return 0;
}

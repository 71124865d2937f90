#include "disk/longname.h"

#include "format/fatfmt.h"

namespace disk {

namespace {
// The most records a long name of 255 characters takes.
constexpr int kLongestRun = 20;
// The sequence byte's position: 1 .. 20 in its low five bits.
constexpr uint8_t kPositionBits = 0x1F;

const uint8_t* bytesOf(const DirEntry& e) { return reinterpret_cast<const uint8_t*>(&e); }
uint8_t checksumOf(const DirEntry& e) { return bytesOf(e)[fatfmt::lfn::checksum]; }
}  // namespace

bool findLongNameSet(const DirectoryImage& image, int s, int& first) {
    if (s <= 0 || s >= image.size()) return false;
    const uint8_t c = shortNameChecksum(image.entry[s]);
    for (int k = s - 1; k >= 0 && s - k <= kLongestRun; --k) {
        const DirEntry& e = image.entry[k];
        const uint8_t order = e.name[0];
        // A deleted member (0xE5) ends the search even where its position
        // bits happen to give its distance (5).
        if (!isLongNameRecord(e) || order == fatfmt::kDeleted || checksumOf(e) != c ||
            (order & kPositionBits) != s - k)
            return false;
        if ((order & fatfmt::lfn::lastMark) != 0) {
            first = k;
            return true;
        }
    }
    return false;
}

int restoreLongNameSet(DirectoryImage& image, int s) {
    if (s <= 0 || s >= image.size()) return 0;
    const uint8_t c = shortNameChecksum(image.entry[s]);
    int k = s - 1;
    while (k >= 0 && isLongNameRecord(image.entry[k])) {
        if (checksumOf(image.entry[k]) != c) return 0;
        --k;
    }
    const int count = s - 1 - k;
    if (count == 0 || count > kLongestRun) return 0;
    for (int i = 1; i <= count; ++i) image.entry[s - i].name[0] = static_cast<uint8_t>(i);
    image.entry[s - count].name[0] = static_cast<uint8_t>(image.entry[s - count].name[0] + fatfmt::lfn::lastMark);
    return count;
}

}  // namespace disk

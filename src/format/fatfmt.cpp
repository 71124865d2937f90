/*
 * Turns the bytes of FAT12/FAT16 boot sectors, directory names and time stamps into checked values
 * and back, working on the caller's buffers with no state kept between calls. A boot sector goes
 * through geometryFromBootSector, which derives the layout and rejects what does not fit;
 * bootSectorRefusal runs it again to name a reason. Names go through makeShortName, which gives
 * the stored 11-byte form, and sameShortName compares two such forms after folding case. Most
 * functions trust the caller for buffer sizes and index ranges.
 */
#include "format/fatfmt.h"

#include <algorithm>
#include <cstring>

namespace fatfmt {

// Counts highest + 1 entries, as numbering starts at 0. The + 1 before halving rounds up when a
// 12-bit FAT ends in half a byte: highest 2 is three entries, 4.5 bytes, so 5.
uint32_t fatBytesNeeded(FatWidth width, Cluster highest) {
    return width == FatWidth::fat16 ? (highest + 1) * 2 : ((highest + 1) * 3 + 1) / 2;
}

// The text ends at byte 62, and the size test comes first so that a shorter buffer is not read.
int namedFatWidth(const uint8_t* boot, size_t size) {
    if (size < 62 || boot[38] != 0x29) return 0;
    if (std::memcmp(boot + 54, "FAT12   ", 8) == 0) return 12;
    if (std::memcmp(boot + 54, "FAT16   ", 8) == 0) return 16;
    return 0;
}

// Fields are gathered in a local record and copied at the end, so g is untouched when the result
// is false.
bool geometryFromBootSector(const uint8_t* boot, size_t size, Geometry& g) {
    if (size < 64) return false;
    Geometry out;
    out.bytesPerSector = le16(boot + 11);
    out.sectorsPerCluster = boot[13];
    out.reservedSectors = le16(boot + 14);
    out.fatCount = boot[16];
    out.rootEntries = le16(boot + 17);
    out.totalSectors = le16(boot + 19);
    // A 16-bit count of 0 means the volume's size is in the 32-bit field.
    if (out.totalSectors == 0) out.totalSectors = le32(boot + 32);
    out.mediaDescriptor = boot[21];
    out.sectorsPerFat = le16(boot + 22);
    out.namedWidth = static_cast<uint8_t>(namedFatWidth(boot, size));
    const uint32_t bps = out.bytesPerSector, spc = out.sectorsPerCluster;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
    if (spc == 0 || (spc & (spc - 1)) != 0) return false;
    if (bps * spc > kMaxClusterBytes) return false;
    if (out.fatCount == 0 || out.sectorsPerFat == 0 || out.reservedSectors == 0) return false;
    // Rounded up to whole sectors. With 512-byte sectors, 1 reserved, 2 FATs of 9 and 224 root
    // entries this gives 14, so the directory starts at 19 and the data at 33; 2880 sectors of
    // one-sector clusters then leave 2847 clusters, the highest being 2848.
    const uint32_t rootSectors = (static_cast<uint32_t>(out.rootEntries) * kRecordSize + bps - 1) / bps;
    out.firstDirSector = out.reservedSectors + static_cast<uint32_t>(out.fatCount) * out.sectorsPerFat;
    out.firstDataSector = out.firstDirSector + rootSectors;
    // Also keeps the subtraction below from wrapping.
    if (out.firstDataSector >= out.totalSectors || out.firstDataSector > 0xFFFF) return false;
    const uint32_t clusters = (out.totalSectors - out.firstDataSector) / spc;
    // The limit keeps the highest number at 65525 (0xFFF5), below the 16-bit bad mark 0xFFF7.
    if (clusters == 0 || clusters > 65524) return false;
    out.highestCluster = clusters + 1;
    // The FAT must hold entries 0 .. highest.
    const uint64_t fatBytes = static_cast<uint64_t>(out.sectorsPerFat) * bps;
    // width() depends on highestCluster and namedWidth, so both must be set by now.
    if (fatBytes < fatBytesNeeded(out.width(), out.highestCluster)) return false;
    g = out;
    return true;
}

// A buffer under 512 bytes also gives none, and that test keeps the reads at 510 and 511 in
// bounds.
BootRefusal bootSectorRefusal(const uint8_t* boot, size_t size) {
    Geometry g;
    if (size < 512 || geometryFromBootSector(boot, size, g)) return BootRefusal::none;
    // Only a sector that is a boot sector by its marks says why.
    if (boot[510] != 0x55 || boot[511] != 0xAA || (boot[0] != 0xEB && boot[0] != 0xE9)) return BootRefusal::other;
    // Read again from the bytes, because a refused sector leaves g at its defaults.
    const uint32_t bps = le16(boot + 11), spc = boot[13];
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return BootRefusal::sectorSize;
    if (spc != 0 && (spc & (spc - 1)) == 0 && bps * spc > kMaxClusterBytes) return BootRefusal::clusterTooLarge;
    return BootRefusal::other;
}

namespace {
// Where name units 0 .. 12 sit in a long-name record.
constexpr size_t kUnitOffset[lfn::unitsPerRecord] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
}  // namespace

// The caller keeps k within 0 to 12. The offsets jump from 9 to 14 and from 24 to 28 to step over
// the record's other fields.
uint16_t longNameUnit(const uint8_t* r, int k) { return le16(r + kUnitOffset[k]); }
void setLongNameUnit(uint8_t* r, int k, uint16_t unit) { put16(r + kUnitOffset[k], unit); }

// Rotates the sum right by one bit, then adds the next byte, modulo 256. After 'A' (0x41), 'B'
// gives 0x80 + 0x20 + 0x42 = 0xE2.
uint8_t shortNameChecksum(const uint8_t name11[11]) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

namespace {
// Fills out from the left and leaves the rest as it was, so the caller blanks it first. Text too
// long for room is cut and still counts as success.
bool copyPart(const std::string& s, size_t from, size_t to, uint8_t* out, size_t room, bool forCreate) {
    size_t o = 0;
    for (size_t i = from; i < to;) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (isLeadByte(b) && i + 1 < to && isTrailByte(static_cast<uint8_t>(s[i + 1]))) {
            if (o + 2 > room) break;  // never split a double-byte character
            out[o++] = b;
            out[o++] = static_cast<uint8_t>(s[i + 1]);
            i += 2;
            continue;
        }
        // The range test also catches a zero byte, which strchr would otherwise find as the list's
        // terminator.
        if (forCreate && (b < 0x20 || std::strchr(" \"*+,/:;<=>?[\\]|", b))) return false;
        if (o + 1 > room) break;
        out[o++] = (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 'a' + 'A') : b;
        ++i;
    }
    return true;
}

void foldName(const uint8_t in[11], uint8_t out[11]) {
    std::memcpy(out, in, 11);
    // Done before folding, so that a stored 0x05 counts as the lead byte 0xE5 and its trail byte
    // is left alone.
    out[0] = shownFirstByte(out[0]);
    auto fold = [&](size_t from, size_t to) {
        for (size_t i = from; i < to;) {
            if (isLeadByte(out[i]) && i + 1 < to) {
                i += 2;
                continue;
            }
            if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<uint8_t>(out[i] - 'a' + 'A');
            ++i;
        }
    };
    // Name and extension are folded apart, so a lead byte at the end of the name cannot pair with
    // the extension's first byte.
    fold(0, 8);
    fold(8, 11);
}
}  // namespace

// "readme.text" becomes "README  TEX", and "abc." the same as "abc". On false, out may already be
// partly written.
bool makeShortName(const std::string& component, uint8_t out[11], bool forCreate) {
    if (component.empty() || component == "." || component == "..") return false;
    size_t dot = std::string::npos;
    for (size_t i = 0; i < component.size();) {
        uint8_t b = static_cast<uint8_t>(component[i]);
        if (isLeadByte(b) && i + 1 < component.size()) {
            i += 2;
            continue;
        }
        if (b == '.') {
            if (dot != std::string::npos) return false;  // a second dot
            dot = i;
        }
        ++i;
    }
    std::memset(out, ' ', 11);
    size_t nameEnd = dot == std::string::npos ? component.size() : dot;
    if (nameEnd == 0) return false;
    if (!copyPart(component, 0, nameEnd, out, 8, forCreate)) return false;
    if (dot != std::string::npos && !copyPart(component, dot + 1, component.size(), out + 8, 3, forCreate))
        return false;
    if (out[0] == ' ') return false;
    if (forCreate && isDeviceName(out)) return false;
    // A first byte 0xE5 in a directory record marks it as deleted, hence the substitute.
    out[0] = storedFirstByte(out[0]);
    return true;
}

// All eight name bytes are compared, so CONFIG is not taken for CON, nor COM10 for COM1.
bool isDeviceName(const uint8_t name11[11]) {
    static const char* const kDevices[] = {"CON     ", "PRN     ", "AUX     ", "NUL     "};
    for (const char* d : kDevices)
        if (std::memcmp(name11, d, 8) == 0) return true;
    const bool numbered = (std::memcmp(name11, "COM", 3) == 0 || std::memcmp(name11, "LPT", 3) == 0) &&
                          name11[3] >= '1' && name11[3] <= '9' && std::memcmp(name11 + 4, "    ", 4) == 0;
    return numbered;
}

bool sameShortName(const uint8_t a[11], const uint8_t b[11]) {
    uint8_t fa[11], fb[11];
    foldName(a, fa);
    foldName(b, fb);
    return std::memcmp(fa, fb, 11) == 0;
}

// Month and day are masked, not checked. 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
uint16_t encodeDate(int year, int month, int day) {
    int y = std::clamp(year - 1980, 0, 127);
    return static_cast<uint16_t>(y << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// Seconds lose their lowest bit: 13:45:31 is stored as 0x6DAF and decodes to 13:45:30.
uint16_t encodeTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | (second / 2 & 0x1F));
}

// Nothing is validated: date 0 decodes to month 0 and day 0 of 1980.
DateTime decodeDateTime(uint16_t date, uint16_t time) {
    DateTime d;
    d.year = 1980 + (date >> 9);
    d.month = date >> 5 & 0x0F;
    d.day = date & 0x1F;
    d.hour = time >> 11;
    d.minute = time >> 5 & 0x3F;
    d.second = (time & 0x1F) * 2;
    return d;
}

}  // namespace fatfmt

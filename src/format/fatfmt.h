// The FAT12/FAT16 on-disk format: boot sector geometry, the FAT width and its
// marks, FAT entries on bytes, directory records, short names and long-name
// units, DOS dates and times. Plain functions over bytes and plain records;
// nothing here reads or writes a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/bytes.h"
#include "format/cluster.h"

namespace fatfmt {

// ---- FAT width ----------------------------------------------------------------

// DOS reads a FAT as 16-bit when the highest cluster number is 4087 (0x0FF7)
// or more, that is from 4086 data clusters on.
constexpr uint32_t kFat16FromHighestCluster = 0x0FF7;
// At 4085 data clusters (highest cluster 4086) DOS reads 12-bit entries and
// every other reader 16-bit ones; there, and only there, the width that the
// boot sector names decides, when it names one.
constexpr uint32_t kDisputedHighestCluster = 0x0FF6;
// 12 or 16 when the boot sector names its FAT's width ("FAT12   " or
// "FAT16   " at offset 54, read only behind the extended boot signature 0x29
// at offset 38), else 0.
int namedFatWidth(const uint8_t* boot, size_t size);
// The one rule for the width: DOS's, except at the disputed cluster count,
// where a width named by the boot sector (12 or 16; 0 for none) holds.
inline bool isFat16(uint32_t highestCluster, int namedWidth = 0) {
    if (highestCluster == kDisputedHighestCluster && namedWidth != 0) return namedWidth == 16;
    return highestCluster >= kFat16FromHighestCluster;
}

// The width by the same rule.
inline FatWidth fatWidth(uint32_t highestCluster, int namedWidth = 0) {
    return widthOf16(isFat16(highestCluster, namedWidth));
}

struct FatKind {
    FatWidth width = FatWidth::fat12;
    Cluster endMark = 0x0FFF;  // the end of a chain as this program writes it
    Cluster badMark = 0x0FF7;  // a bad cluster
    bool fat16() const { return width == FatWidth::fat16; }
};
inline FatKind fatKind(uint32_t highestCluster, int namedWidth = 0) {
    return isFat16(highestCluster, namedWidth) ? FatKind{FatWidth::fat16, 0xFFFF, 0xFFF7}
                                               : FatKind{FatWidth::fat12, 0x0FFF, 0x0FF7};
}

// Bytes that hold entries 0 .. highest (a 12-bit FAT: up to the last nibble
// of the highest entry).
uint32_t fatBytesNeeded(FatWidth width, Cluster highest);

// ---- FAT entries on bytes ------------------------------------------------------

// The first of the two bytes that hold entry n.
inline uint32_t fatEntryOffset(FatWidth width, Cluster n) { return width == FatWidth::fat16 ? 2 * n : n + n / 2; }
// Entry n of a FAT image of size bytes; a byte beyond the image reads as 0.
inline Cluster getFatEntry(const uint8_t* fat, size_t size, FatWidth width, Cluster n) {
    const bool fat16 = width == FatWidth::fat16;
    const size_t off = fatEntryOffset(width, n);
    const uint16_t lo = off < size ? fat[off] : 0;
    const uint16_t hi = off + 1 < size ? fat[off + 1] : 0;
    const uint16_t w = static_cast<uint16_t>(lo | hi << 8);
    if (fat16) return w;
    return (n & 1) ? static_cast<uint16_t>(w >> 4) : static_cast<uint16_t>(w & 0x0FFF);
}
// Stores entry n (12 bits kept on a 12-bit FAT, the neighbour's nibble left
// alone); a byte beyond the image is not written.
inline void setFatEntry(uint8_t* fat, size_t size, FatWidth width, Cluster n, Cluster value) {
    const bool fat16 = width == FatWidth::fat16;
    const size_t off = fatEntryOffset(width, n);
    uint8_t b0, b1;
    if (fat16) {
        b0 = static_cast<uint8_t>(value);
        b1 = static_cast<uint8_t>(value >> 8);
    } else if (n & 1) {
        b0 = static_cast<uint8_t>((off < size ? fat[off] & 0x0F : 0) | (value & 0x0F) << 4);
        b1 = static_cast<uint8_t>((value & 0x0FFF) >> 4);
    } else {
        b0 = static_cast<uint8_t>(value);
        b1 = static_cast<uint8_t>((off + 1 < size ? fat[off + 1] & 0xF0 : 0) | (value >> 8 & 0x0F));
    }
    if (off < size) fat[off] = b0;
    if (off + 1 < size) fat[off + 1] = b1;
}

// ---- Boot sector geometry ------------------------------------------------------

// The layout of a FAT volume, one record for everything that needs it.
struct Geometry {
    uint16_t bytesPerSector = 0;
    uint16_t sectorsPerCluster = 0;
    uint16_t reservedSectors = 0;   // also the first sector of FAT copy 1
    uint8_t fatCount = 0;
    uint16_t rootEntries = 0;
    uint16_t sectorsPerFat = 0;
    uint32_t firstDirSector = 0;
    uint32_t firstDataSector = 0;   // the first sector of cluster 2
    uint32_t totalSectors = 0;
    uint32_t highestCluster = 0;    // data clusters + 1
    uint8_t mediaDescriptor = 0;
    uint8_t namedWidth = 0;         // namedFatWidth of the boot sector
    bool fat16() const { return isFat16(highestCluster, namedWidth); }
    FatWidth width() const { return fatWidth(highestCluster, namedWidth); }
    uint32_t clusterBytes() const { return static_cast<uint32_t>(bytesPerSector) * sectorsPerCluster; }
    uint32_t clusterSector(Cluster c) const { return firstDataSector + (c - 2) * sectorsPerCluster; }
};

// The largest cluster served: 64 KiB (128 sectors of 512 bytes, as Windows NT
// formats FAT16 volumes of up to 4 GiB). Cluster byte counts are 32-bit.
constexpr uint32_t kMaxClusterBytes = 65536;

// Reads a boot sector (BIOS parameter block). False when the sector does not
// describe a FAT12/FAT16 volume that DOS can serve: sector size 512 .. 4096
// (a power of two), clusters of a power of two sectors up to 64 KiB, at least
// one FAT and reserved sector, 1 .. 65524 data clusters below sector 65536 of
// the data start, and FAT copies big enough for every entry.
bool geometryFromBootSector(const uint8_t* boot, size_t size, Geometry& g);

// Why a sector that is marked as a boot sector (a jump, 55 AA at its end)
// is refused, when the reason is one the user can be told: a sector size
// other than 512 .. 4096, or clusters over 64 KiB. none for a sector that
// is served, other for every other refusal.
enum class BootRefusal { none, sectorSize, clusterTooLarge, other };
BootRefusal bootSectorRefusal(const uint8_t* boot, size_t size);

// ---- Directory records ---------------------------------------------------------

constexpr size_t kRecordSize = 32;

namespace attr {
constexpr uint8_t readOnly = 0x01;
constexpr uint8_t hidden = 0x02;
constexpr uint8_t system = 0x04;
constexpr uint8_t volume = 0x08;
constexpr uint8_t directory = 0x10;
constexpr uint8_t archive = 0x20;
constexpr uint8_t longName = 0x0F;
}  // namespace attr

constexpr uint8_t kEndOfDirectory = 0x00;
constexpr uint8_t kDeleted = 0xE5;
// A name whose first byte is 0xE5 (a double-byte lead byte) is stored with
// 0x05 there.
constexpr uint8_t kStoredE5 = 0x05;

// Offsets of the short-name form.
namespace rec {
constexpr size_t name = 0, extension = 8, attributes = 11, reserved = 12, createFine = 13, createTime = 14,
                 createDate = 16, accessDate = 18, clusterHigh = 20, time = 22, date = 24, firstCluster = 26,
                 size = 28;
}  // namespace rec
// Offsets of the long-name form.
namespace lfn {
constexpr size_t order = 0, name1 = 1, attributes = 11, type = 12, checksum = 13, name2 = 14, firstCluster = 26,
                 name3 = 28;
constexpr uint8_t lastMark = 0x40;  // on the record that holds the end of the name
constexpr int unitsPerRecord = 13;
}  // namespace lfn

// The first cluster a short-name record names (16 bits on a FAT12/FAT16
// volume), and its setter.
inline Cluster recordCluster(const uint8_t* r) { return le16(r + rec::firstCluster); }
inline void setRecordCluster(uint8_t* r, Cluster c) { put16(r + rec::firstCluster, static_cast<uint16_t>(c)); }

inline bool isLongNameRecord(const uint8_t* r) { return (r[rec::attributes] & attr::longName) == attr::longName; }

// Name unit k (0 .. 12) of a long-name record, and its setter.
uint16_t longNameUnit(const uint8_t* r, int k);
void setLongNameUnit(uint8_t* r, int k, uint16_t unit);
// The checksum a long-name record carries of its short name's 11 bytes.
uint8_t shortNameChecksum(const uint8_t name11[11]);

// ---- Short names ---------------------------------------------------------------

// The byte a name begins with on disk (0xE5 is stored as 0x05), and back.
inline uint8_t storedFirstByte(uint8_t b) { return b == kDeleted ? kStoredE5 : b; }
inline uint8_t shownFirstByte(uint8_t b) { return b == kStoredE5 ? kDeleted : b; }

// Code page 932 byte classes as the names need them.
constexpr bool isLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The 11 name bytes of a directory record made from one path component:
// ASCII letters upper-cased (never a trail byte), name and extension cut to
// 8 and 3 bytes without splitting a double-byte character, blank-filled, a
// first byte 0xE5 stored as 0x05. False when the component makes no name
// ("", ".TXT"); forCreate also refuses wildcards, the characters DOS does
// not allow in a name and the names of DOS's devices (isDeviceName).
bool makeShortName(const std::string& component, uint8_t out[11], bool forCreate);
// True for a name DOS gives to a device, whatever the extension: CON, PRN,
// AUX, NUL, COM1 .. COM9, LPT1 .. LPT9 (name bytes as makeShortName makes
// them, blank-filled).
bool isDeviceName(const uint8_t name11[11]);
// Two record names are the same name: ASCII case ignored outside double-byte
// characters, 0x05 and 0xE5 as first byte alike.
bool sameShortName(const uint8_t a[11], const uint8_t b[11]);

// ---- Dates and times -----------------------------------------------------------

struct DateTime {
    int year = 1980, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};
// Date (year - 1980) << 9 | month << 5 | day, years 1980 .. 2107; time
// hour << 11 | minute << 5 | second / 2. Years outside the range are clamped.
uint16_t encodeDate(int year, int month, int day);
uint16_t encodeTime(int hour, int minute, int second);
DateTime decodeDateTime(uint16_t date, uint16_t time);

}  // namespace fatfmt

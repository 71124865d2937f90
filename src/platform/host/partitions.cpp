/*
 * Turns the first sector of a disk into a list of partitions with byte offsets and sizes.
 * readTable takes the four primary slots, sets the extended ones aside, then has walkChain follow
 * each from record to record through the caller's read function, appending to the same Table. A
 * chain that breaks off keeps the drives found so far and leaves its reason in chainProblem.
 */
#include "platform/host/partitions.h"

#include <algorithm>

#include "format/bytes.h"

namespace hostparts {

using fatfmt::le32;

bool isExtendedType(uint8_t t) { return t == 0x05 || t == 0x0F || t == 0x85; }

bool isFatType(uint8_t t) {
    switch (t) {
        case 0x01: case 0x04: case 0x06: case 0x0E:
        case 0x11: case 0x14: case 0x16: case 0x1E:
            return true;
        default:
            return false;
    }
}

namespace {

struct Entry {
    uint8_t type;
    uint32_t lba;
    uint32_t count;
    bool empty() const { return type == 0 || lba == 0 || count == 0; }
    // A link may be 0: the first record, counted from the extended partition.
    bool emptyLink() const { return type == 0 || count == 0; }
};

// The table starts at byte 446 with 16 bytes per entry, so slot 1 lies at 462 and its type at 466.
// slot must be 0 to 3: slot 3 ends at 510, where the signature begins.
Entry entryAt(const uint8_t* sector, int slot) {
    const uint8_t* e = sector + 446 + 16 * slot;
    return Entry{e[4], le32(e + 8), le32(e + 12)};
}

bool hasSignature(const uint8_t* s) { return s[510] == 0x55 && s[511] == 0xAA; }

std::string hex(uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

// Follows the chain of one extended partition that starts at sector base.
// Each record's first data entry is a logical drive (its start counted from
// the record), the first extended entry the next record (counted from base).
void walkChain(uint64_t base, uint64_t diskSectors, ReadSector read, void* context, Table& t) {
    std::vector<uint64_t> seen;
    uint64_t at = base;
    for (int link = 1;; ++link) {
        auto stop = [&](const std::string& why) {
            t.chainProblem = "extended boot record " + std::to_string(link) + " at sector " + std::to_string(at) +
                             " (0x" + hex(at) + ") " + why + ": the logical drives after it are left out";
        };
        // link starts at 1, so 128 records are processed and the 129th is refused. The position is
        // checked before the read, so the callback is not asked for a sector past the end.
        if (link > kMaxChainLinks) return stop("is past the " + std::to_string(kMaxChainLinks) + "-link limit");
        if (at >= diskSectors) return stop("lies past the end of the disk");
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) return stop("was met before (the chain loops)");
        seen.push_back(at);
        uint8_t s[512];
        if (!read(context, at, s)) return stop("cannot be read");
        if (!hasSignature(s)) return stop("has no 55 AA signature");
        for (int slot = 0; slot < 2; ++slot) {
            Entry e = entryAt(s, slot);
            if (e.empty() || isExtendedType(e.type)) continue;
            Partition p;
            // Counts over the whole table, so a second extended partition's drives go on from the
            // first's: with 5 and 6 present the next is 7.
            p.number = 5 + static_cast<int>(std::count_if(t.partitions.begin(), t.partitions.end(),
                                                           [](const Partition& q) { return q.number >= 5; }));
            p.type = e.type;
            p.offset = (at + e.lba) * 512;
            p.extent = static_cast<uint64_t>(e.count) * 512;
            t.partitions.push_back(p);
        }
        bool linked = false;
        uint64_t next = 0;
        for (int slot = 0; slot < 4; ++slot) {
            Entry e = entryAt(s, slot);
            if (!e.emptyLink() && isExtendedType(e.type)) {
                // Added to base, not to at: with base 2048 a link of 20480 means sector 22528 in
                // whichever record it stands. A link of 0 leads back to base, which the search in
                // seen reports as a loop.
                next = base + e.lba;
                linked = true;
                break;
            }
        }
        if (!linked) return;
        at = next;
    }
}

}  // namespace

Table readTable(const uint8_t sector0[512], uint64_t diskBytes, ReadSector read, void* context) {
    Table t;
    if (!sector0 || !hasSignature(sector0)) return t;
    t.mbr = true;
    const uint64_t diskSectors = diskBytes / 512;
    std::vector<uint64_t> extended;
    for (int slot = 0; slot < 4; ++slot) {
        Entry e = entryAt(sector0, slot);
        // An empty slot still uses up its number: with slots 0 and 2 filled the partitions are 1
        // and 3.
        if (e.empty()) continue;
        Partition p;
        p.number = slot + 1;
        p.type = e.type;
        // Widened before multiplying: start sector 8388608 is byte 4294967296, which 32 bits
        // cannot hold.
        p.offset = static_cast<uint64_t>(e.lba) * 512;
        p.extent = static_cast<uint64_t>(e.count) * 512;
        t.partitions.push_back(p);
        if (isExtendedType(e.type)) extended.push_back(e.lba);
    }
    // DOS keeps one extended partition; should a disk have more, their
    // chains follow one another. The first problem met ends the walk.
    for (uint64_t base : extended) {
        walkChain(base, diskSectors, read, context, t);
        if (!t.chainProblem.empty()) break;
    }
    return t;
}

std::string listNumbers(const Table& table) {
    std::string s;
    for (const Partition& p : table.partitions) {
        if (isExtendedType(p.type)) continue;
        if (!s.empty()) s += ", ";
        s += std::to_string(p.number);
    }
    return s;
}

}  // namespace hostparts

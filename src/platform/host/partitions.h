// The partition table of a disk: the four primary slots of its MBR and the
// logical drives of its extended partitions (a chain of extended boot
// records), numbered as Linux numbers them: 1-4 the primary slots, 5 on the
// logical drives in chain order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostparts {

struct Partition {
    int number = 0;      // 1..4 primary, 5.. logical
    uint8_t type = 0;    // the system indicator byte
    uint64_t offset = 0; // bytes from the start of the disk
    uint64_t extent = 0; // bytes
};

struct Table {
    bool mbr = false;                  // sector 0 ends in 55 AA
    std::vector<Partition> partitions; // primaries (non-empty slots, extended ones too), then logical drives
    // The chain was cut short (a loop, a link outside the disk, too many
    // links, an unreadable record): why, naming the link; empty otherwise.
    std::string chainProblem;
};

// At most this many extended boot records are followed.
constexpr int kMaxChainLinks = 128;

// Reads one 512-byte sector of the disk at lba into out; false when it
// cannot be read.
using ReadSector = bool (*)(void* context, uint64_t lba, uint8_t out[512]);

// The table of a disk of diskBytes bytes whose sector 0 is sector0.
Table readTable(const uint8_t sector0[512], uint64_t diskBytes, ReadSector read, void* context);

bool isExtendedType(uint8_t type);  // 05, 0F, 85
bool isFatType(uint8_t type);       // FAT12 and FAT16, hidden ones too

// "1, 2, 5, 6": the numbers of the partitions that hold a volume (not the
// extended containers).
std::string listNumbers(const Table& table);

}  // namespace hostparts

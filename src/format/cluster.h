// Cluster numbers and FAT widths, the two types every layer that holds or
// passes one uses.
#pragma once

#include <cstdint>

namespace fatfmt {

// A cluster number, or a FAT entry's value read as one (a link, a free, bad
// or end value). 32 bits wide, whatever the width of the FAT it came from.
using Cluster = uint32_t;

// The width of a FAT's entries in bits.
enum class FatWidth : uint8_t { fat12 = 12, fat16 = 16, fat32 = 32 };

constexpr int bits(FatWidth w) { return static_cast<int>(w); }
// Hex digits of one entry (3 for 12 bits, 4 for 16, 8 for 32).
constexpr int hexDigits(FatWidth w) { return bits(w) / 4; }
// The 16-bit width for true, the 12-bit one for false.
constexpr FatWidth widthOf16(bool fat16) { return fat16 ? FatWidth::fat16 : FatWidth::fat12; }

}  // namespace fatfmt

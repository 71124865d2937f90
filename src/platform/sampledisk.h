// The built-in sample disk: a 1.44 MB FAT12 floppy made in memory, with files
// in the root and in subdirectories, long and Shift-JIS names, a deleted
// file whose data is still in place, a fragmented file and a read-only file.
#pragma once

#include <cstdint>
#include <vector>

namespace sampledisk {

constexpr uint32_t kBytes = 1474560;  // 2880 sectors of 512 bytes

// The whole image (the same bytes on every call).
std::vector<uint8_t> build();

}  // namespace sampledisk

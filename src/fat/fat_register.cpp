// The owner of a chain, and a root directory entry made for a chain that
// has none.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "disk/directory.h"
#include "fat/fat_ops.h"
#include "platform/dosfs.h"

namespace fat {

bool entryNameText(const char* typed, char text[13], uint8_t shortName[11]) {
    if (!plat::dosfs::makeShortName(typed, shortName, true)) return false;
    int n = 0;
    int nameEnd = 8;
    while (nameEnd > 0 && shortName[nameEnd - 1] == ' ') --nameEnd;
    for (int i = 0; i < nameEnd; ++i) text[n++] = static_cast<char>(shortName[i]);
    int extEnd = 11;
    while (extEnd > 8 && shortName[extEnd - 1] == ' ') --extEnd;
    if (extEnd > 8) {
        text[n++] = '.';
        for (int i = 8; i < extEnd; ++i) text[n++] = static_cast<char>(shortName[i]);
    }
    text[n] = 0;
    return true;
}

bool rootHasName(int drive, const disk::DriveParams& dp, const disk::FatTable& fat, const uint8_t shortName[11]) {
    std::unique_ptr<disk::DirectoryImage> image(new (std::nothrow) disk::DirectoryImage);
    if (!image) return false;
    int lastSlot = -1;
    disk::readDirectory(drive, dp, 0, lastSlot, fat, *image);
    for (int i = 0; i <= lastSlot; ++i) {
        const disk::DirEntry& e = image->entry[i];
        if (e.name[0] == 0xE5 || (e.attributes & 0x0F) == 0x0F || (e.attributes & 0x08)) continue;
        if (plat::dosfs::sameShortName(reinterpret_cast<const uint8_t*>(&e), shortName)) return true;
    }
    return false;
}

bool chainFileSize(int32_t length, const disk::DriveParams& dp, uint32_t& size) {
    if (length < 0) return false;
    size = static_cast<uint32_t>(length) * disk::clusterBytes(dp);
    return true;
}

}  // namespace fat

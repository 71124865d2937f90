// Opens a volume image on the fake platform the way the start-up does:
// drive parameters, FAT kind, work areas and the FAT.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "platform/fake.h"

namespace testvol {

// A drive session over the image, with the FAT's read result.
struct Mounted : disk::DriveSession {
    int fatResult = -1;
};

inline Mounted mount(plat::FakePlatform& f, std::vector<uint8_t> image) {
    Mounted m;
    m.drive = f.addDrive(std::move(image));
    if (disk::getDriveParams(m.drive, m.dp) != 1) return m;
    disk::sizeWorkAreas(m);
    disk::allocateFat(m.dp, m.fat);
    m.fatResult = disk::readFat(m.drive, m.dp, m.fat);
    return m;
}

// The whole file, empty when it cannot be read.
inline std::vector<uint8_t> loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writes bytes to a file (for mtools and fsck.fat).
inline bool saveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace testvol

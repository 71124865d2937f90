// What the fixture manifest says about each image, read through
// tests/disk/manifest.py (the C++ side has no JSON parser).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace manifest {

// A range of clusters with both ends included, so a single cluster n is {n, n}.
struct Run {
    uint16_t first, last;
};

struct Item {  // a file or a directory
    bool directory = false;
    uint16_t firstCluster = 0;
    uint32_t size = 0;
    std::vector<Run> runs;
    std::string seed;  // records pattern seed ("0x14400101"), or "-"
    int endSlot = -1;  // directories: the slot of the first free record
    std::string path;

    // Expands the runs in their stored order, which is the order of the file's data and need not
    // ascend: runs 3-4 and 6-6 give 3, 4, 6. The counter is wider than the cluster number so that
    // a run ending at 0xFFFF still ends the loop instead of wrapping to 0.
    std::vector<uint16_t> chain() const {
        std::vector<uint16_t> c;
        for (const Run& r : runs)
            for (uint32_t n = r.first; n <= r.last; ++n) c.push_back(static_cast<uint16_t>(n));
        return c;
    }
};

// The numeric fields without an initializer hold nothing usable until load() has filled them from
// an IMAGE line.
struct Image {
    std::string file;
    uint64_t volumeOffset = 0;
    uint32_t bytesPerSector, sectorsPerCluster, reservedSectors, fatCount, sectorsPerFat, rootEntries;
    uint32_t totalSectors, firstRootSector, firstDataSector, highestCluster, fat16, media, freeClusters;
    uint32_t entry0, entry1, rootEndSlot;
    std::vector<Item> items;
};

// Empty fields between tabs are kept, so later fields keep their index, but an empty field at the
// end of the line is dropped and an empty line gives no fields at all.
inline std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    std::istringstream in(line);
    while (std::getline(in, cur, '\t')) f.push_back(cur);
    return f;
}

// Empty when the fixture volumes are missing or the manifest cannot be read.
inline std::vector<Image> load() {
    std::vector<Image> images;
    std::string dir = fixtures::dir();
    if (dir.empty()) return images;
    std::string out;
    std::string cmd = "python3 '" + std::string(TORV_SOURCE_DIR) + "/tests/disk/manifest.py' '" + dir + "/MANIFEST.json'";
    if (fixtures::run(cmd, &out) != 0) return {};
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = split(line);
        // Base 0 takes both decimal and 0x numbers. A field that is absent makes at() throw, while
        // text without digits reads as 0.
        auto num = [&](size_t i) { return static_cast<uint32_t>(std::strtoul(f.at(i).c_str(), nullptr, 0)); };
        if (f.empty()) continue;
        if (f[0] == "IMAGE") {
            Image im;
            im.file = f.at(1);
            // Parsed as 64 bits, since num() would cut a byte offset down to 32.
            im.volumeOffset = std::strtoull(f.at(2).c_str(), nullptr, 10);
            im.bytesPerSector = num(3);
            im.sectorsPerCluster = num(4);
            im.reservedSectors = num(5);
            im.fatCount = num(6);
            im.sectorsPerFat = num(7);
            im.rootEntries = num(8);
            im.totalSectors = num(9);
            im.firstRootSector = num(10);
            im.firstDataSector = num(11);
            im.highestCluster = num(12);
            im.fat16 = num(13);
            im.media = num(14);
            im.freeClusters = num(15);
            im.entry0 = num(16);
            im.entry1 = num(17);
            im.rootEndSlot = num(18);
            images.push_back(im);
        } else if ((f[0] == "FILE" || f[0] == "DIR") && !images.empty() && f.at(1) == images.back().file) {
            // Items attach to the latest image, so their lines have to follow its IMAGE line; one
            // that names another image is skipped without an error.
            Item it;
            it.directory = f[0] == "DIR";
            it.firstCluster = static_cast<uint16_t>(num(2));
            it.size = num(3);
            if (f.at(4) != "-") {
                std::istringstream runs(f[4]);
                std::string r;
                while (std::getline(runs, r, ',')) {
                    // For "3-4" this gives {3, 4}. Without a dash, find() returns npos and dash +
                    // 1 wraps to 0, so both halves are the whole text and "6" reads as {6, 6}.
                    size_t dash = r.find('-');
                    it.runs.push_back({static_cast<uint16_t>(std::stoul(r.substr(0, dash))),
                                       static_cast<uint16_t>(std::stoul(r.substr(dash + 1)))});
                }
            }
            it.seed = f.at(5);
            it.endSlot = static_cast<int>(std::strtol(f.at(6).c_str(), nullptr, 10));
            it.path = f.at(7);
            images.back().items.push_back(it);
        }
    }
    return images;
}

// The volume bytes of an image (the partition, for a partitioned disk).
inline std::vector<uint8_t> volumeBytes(const Image& im) {
    std::ifstream in(fixtures::image(im.file), std::ios::binary);
    // Widened before multiplying, so the byte count is not limited to 32 bits.
    std::vector<uint8_t> vol(static_cast<size_t>(im.totalSectors) * im.bytesPerSector);
    in.seekg(static_cast<std::streamoff>(im.volumeOffset));
    in.read(reinterpret_cast<char*>(vol.data()), static_cast<std::streamsize>(vol.size()));
    // A file that did not open or ends before the volume does leaves the stream failed, so a
    // partly filled buffer is never returned.
    if (!in) return {};
    return vol;
}

}  // namespace manifest

// Fails when the manifest cannot be had: the fixture volumes are always built.
#define REQUIRE_MANIFEST(var)                                       \
    std::vector<::manifest::Image> var = ::manifest::load();        \
    if (var.empty()) FAIL() << "fixture manifest missing or unreadable in " << ::fixtures::dir();

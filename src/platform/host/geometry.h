// Volume geometry without a usable boot sector: the standard floppy formats
// (read from the FAT's media byte, as DOS 1.x disks have no parameter
// block), a geometry given on the command line (--geometry), and the search
// of an image for one (--find-geometry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostgeom {

// The fields of a parameter block that lay out a FAT volume.
struct Layout {
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 1;
    uint16_t reservedSectors = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 224;
    uint32_t totalSectors = 0;
    uint16_t sectorsPerFat = 0;
    uint32_t hiddenSectors = 0;
    uint8_t media = 0;  // 0: taken from the first byte of the FAT
    const char* name = nullptr;  // the named format, when it is one
};

// "160K" ... "2880K", "1232K" (1024-byte sectors): false for another name.
bool namedFormat(const std::string& name, Layout& out);
// A named format or "bps=512,spc=4,res=1,fats=2,root=512,sectors=N,
// fatsz=N,hidden=0" (sectors and fatsz required, the others as shown by
// default; media=F8 may be added). False with the reason in error.
bool parseLayout(const std::string& text, Layout& out, std::string& error);
// The --geometry argument that gives layout back.
std::string layoutText(const Layout& layout);

// The standard floppy of an image of volumeBytes bytes whose FAT (fatStart,
// the bytes of its first sector) begins with that format's media byte
// followed by 0xFF bytes; false when there is none.
bool mediaByteFloppy(uint64_t volumeBytes, const uint8_t* fatStart, Layout& out);

// A 512-byte boot sector carrying layout's parameter block (the media byte
// from fatFirstByte when layout has none).
void bootSectorFor(const Layout& layout, uint8_t fatFirstByte, uint8_t out[512]);

// ---- The search ----

// Reads bytes of the image at pos; false past its end or on an error.
using ReadBytes = bool (*)(void* context, uint64_t pos, size_t n, uint8_t* out);

struct Candidate {
    Layout layout;
    int score = 0;
    std::vector<std::string> evidence;  // one line each
};

// The geometries the image may have, best first: FAT starts (a media byte
// followed by 0xFF bytes at a sector start, a copy of it a FAT's length
// further on), a root directory behind them (sectors of valid records), and
// its subdirectories' "." and ".." records where the clusters put them.
std::vector<Candidate> findGeometry(uint64_t imageBytes, ReadBytes read, void* context);

// --find-geometry: the candidates of the image file at path as text for the
// user, each with its evidence and a ready --geometry argument. Returns 0,
// or 1 when the file cannot be read or holds no FAT that the search finds.
int findGeometryReport(const std::string& path, std::string& out);

}  // namespace hostgeom

// Files on a mounted FAT12/FAT16 drive, reached through the drive's sector
// access (plat::getDpb, readSectors, writeSectors), the way DOS serves them
// beside the editors. This module reads the FAT and the directories from the
// disk itself and writes every FAT copy; it never touches the editors' FAT in
// memory.
//
// Consistency: every call that changes the volume leaves it consistent when
// it returns (the FAT copies written, the directory record matching the
// chain), so a failed write or create never leaves lost clusters or a
// half-made record behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/fatfmt.h"

namespace plat::dosfs {

// Geometry of a mounted drive, taken from its drive parameter block.
struct Volume : fatfmt::Geometry {
    int drive = 0;
};

// The current local date and time as DOS keeps them in a record (1980-01-01
// 00:00 for a clock before 1980).
void nowDateTime(uint16_t& date, uint16_t& time);

// Reads the drive parameter block; false for an unmounted drive or a block
// this module cannot serve.
bool readVolume(int drive, Volume& v);

// Splits the part of a path after "X:" at '\' and '/' (a 0x5C that is the
// trail byte of a double-byte character is part of the name) and resolves
// "." and ".." lexically; ".." at the root stays at the root. False for an
// empty component in the middle of the path or a path that names no file.
bool splitPath(const std::string& path, std::vector<std::string>& parts);

enum class OpenKind {
    read,          // existing file, reading only
    update,        // existing file, reading and writing; fails on a read-only file
    createTruncate,// a new file, or the existing one emptied; fails on a read-only file
    openOrCreate,  // existing file (fails when read-only) or a new one
};

struct DosFile;  // an open file on a drive

// path: the part after "X:" ("\DOC\README.TXT" or "README.TXT", relative to
// the drive's current directory, which is its root). nullptr on failure.
DosFile* open(int drive, const std::string& path, OpenKind kind);
uint32_t size(const DosFile* f);
// Reads up to n bytes at pos; the count, or -1 when nothing could be read
// because of a disk error (a short count with *failed set when part was).
long read(DosFile* f, uint32_t pos, void* buffer, size_t n, bool* failed);
// Writes n bytes at pos, allocating clusters as the file grows (lowest free
// cluster first). Returns the bytes written; fewer when the disk is full or a
// sector cannot be written (*failed set).
size_t write(DosFile* f, uint32_t pos, const void* buffer, size_t n, bool* failed);
// The date and time the record gets at close (and from now on).
void setDateTime(DosFile* f, uint16_t date, uint16_t time);
// Writes what is pending and forgets the handle. 0, or -1 when the record
// could not be updated.
int close(DosFile* f);
// Sets the attribute byte of a file or directory record (the directory and
// volume bits cannot be given). 0 or -1.
int setAttributes(int drive, const std::string& path, uint8_t attributes);
// Removes a file: marks its record and the long-name records in front of it
// deleted (0xE5), then frees its chain in every FAT copy. Refused (-1) for a
// directory, a volume label, a read-only file and a file open now. 0 or -1.
int remove(int drive, const std::string& path);

}  // namespace plat::dosfs

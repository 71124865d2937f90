// The DOS file services: one file interface for host files and for files on
// the mounted FAT12/FAT16 drives ("A:\DOC\README.TXT", "A:README.TXT").
// A path that starts with a drive letter and ':' names a file on that drive
// (an unmounted letter fails as an invalid drive); any other path is a host
// path. Files on a drive are reached through the drive's sector access, so
// they work alike on the host's images and on the fake's memory drives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

struct File;  // opaque

// Modes as the C library takes them: "rb", "wb", "ab", "r+b", "w+b", and the
// same without 'b' for text mode (CR LF pairs read as one LF; LF written as CR LF).
// nullptr on failure ("r+b" fails on a read-only file).
File* fileOpen(const char* path, const char* mode);
// Bytes transferred; fewer than asked at the end of the file or on an error.
size_t fileRead(File* f, void* buffer, size_t n);
size_t fileWrite(File* f, const void* buffer, size_t n);
int fileGetc(File* f);  // next byte, -1 at the end
// Reads a line of at most n - 1 bytes with its line feed; nullptr at the end.
char* fileGets(char* buffer, int n, File* f);
int fileSeek(File* f, long offset, int whence);  // 0, or -1; whence 0 set, 1 current, 2 end
long fileTell(File* f);
bool fileEof(File* f);    // a read has hit the end
bool fileError(File* f);  // a read or write has failed
int fileClose(File* f);   // 0, or -1 when buffered data could not be written
// Sets the date and time the file gets when it is closed (DOS function 57h/01h).
int fileSetDateTime(File* f, uint16_t date, uint16_t time);
// Sets a file's attribute byte (DOS function 43h/01h). 0 or -1.
int fileSetAttributes(const char* path, uint8_t attributes);
// Removes a file (DOS function 41h): on a drive its chain is freed in every
// FAT copy and its record (with its long-name records) marked deleted; a host
// file is unlinked. 0, or -1 when there is no such file, it is read-only, a
// directory or open, or the disk fails.
int fileRemove(const char* path);
// True when a file written at path would write over a mounted drive: a host
// path that names, links followed, an image or block device mounted as a
// drive (or its whole disk or a partition of it). A drive path never does.
bool fileNamesMountedDrive(const char* path);
// Makes a host directory (DOS function 39h); an existing one counts as made.
// 0, or -1 (also for a path on a mounted drive, where none is made).
int makeDirectory(const char* path);

}  // namespace plat

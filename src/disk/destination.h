// Where a file the user names is written: the destinations of the
// directory editor's Copy, the FAT editor's Temp and the sector editor's
// export.
#pragma once

#include <string>

namespace disk {

// The path an answer names, as the DOS file services take it. An answer
// that begins with '\' is a path on the drive being edited (drive 0 = A:):
// "\" and "\SUB\X.BIN" on drive A: are "A:\" and "A:\SUB\X.BIN". An answer
// with a drive letter names that drive, and any other answer is a host path;
// both are returned unchanged.
std::string destinationPath(const std::string& answer, int drive);

// True when a file written at path would write over a mounted drive (an
// image or block device mounted as a drive, named by a host path, links
// followed): the commands refuse such a destination before opening it.
bool destinationIsMountedDrive(const std::string& path);

}  // namespace disk

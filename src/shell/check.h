// The read-only consistency check of one drive, as the command line's
// --check runs it.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Checks the drive and adds one line per finding (ASCII with the paths'
// Shift-JIS bytes). 0 when nothing was found, 1 when something was, 3 when
// the volume could not be checked (its parameters or both FAT copies could
// not be read; the reason is then the one line).
int checkDrive(int drive, std::vector<std::string>& lines);

}  // namespace shell

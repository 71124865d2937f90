/*
 * Prefixes drive-rooted answers with the edited drive's letter and leaves mounted-drive detection
 * to the platform layer.
 */
#include "disk/destination.h"

#include "platform/files.h"

namespace disk {

std::string destinationPath(const std::string& answer, int drive) {
    if (answer.empty() || answer[0] != '\\') return answer;
    // Drive 2 gives "C:"; only 0 to 25 yield a letter.
    return std::string(1, static_cast<char>('A' + drive)) + ":" + answer;
}

bool destinationIsMountedDrive(const std::string& path) { return plat::fileNamesMountedDrive(path.c_str()); }

}  // namespace disk

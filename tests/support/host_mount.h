// An image file mounted through the host's drive layer for the tests that
// run over real image files.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/drives.h"

namespace hostmount {

// Writes bytes to path and mounts that file read-only as drive A: (every
// other drive unmounted first); false with the reason in *error.
template <class Bytes>
bool mountCopyAsA(const std::string& path, const Bytes& bytes, std::string* error) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    hostdrives::unmountAll();
    hostdrives::MountRequest r;
    r.path = path;
    r.drive = 0;
    r.readOnly = true;
    std::string notice;
    return hostdrives::mountImage(r, error, &notice);
}

}  // namespace hostmount

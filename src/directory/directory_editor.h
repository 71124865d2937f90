// The directory editor.
#pragma once

#include "format/cluster.h"

#include <cstdint>

#include "disk/session.h"

namespace directory {

using fatfmt::Cluster;

// Runs the editor on the session's drive from the given position until the
// user quits or asks for the FAT editor; the position is updated in place
// (link: the cluster for the FAT editor, 0 on every other way out). Borrows
// the session's clusterBuffer and FAT.
void runDirectoryEditor(disk::DriveSession& session, disk::DirectoryPosition& position);

// What the program around the editor lends it for the Pager command: the
// loader link and the banner of the rebuilt screen. Set by the caller
// before the editor runs; without them the Pager command beeps.
struct ShellServices {
    bool (*loaderPresent)() = nullptr;
    void (*saveReturnState)(uint8_t resume, uint8_t pause, uint16_t drive, Cluster dirCluster,
                            Cluster clusterLink, const char* path) = nullptr;
    // With the loader present it does not return.
    void (*runCommand)(const char* commandLine) = nullptr;
    const char* (*bannerText)() = nullptr;
};
void setShellServices(const ShellServices& services);

}  // namespace directory

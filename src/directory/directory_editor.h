// The directory editor.
#pragma once

#include "disk/session.h"

namespace directory {

// Runs the editor on the session's drive from the given position until the
// user quits or asks for the FAT editor; the position is updated in place
// (link: the cluster for the FAT editor, 0 on every other way out). Borrows
// the session's clusterBuffer and FAT.
void runDirectoryEditor(disk::DriveSession& session, disk::DirectoryPosition& position);

}  // namespace directory

// The FAT editor.
#pragma once

#include "format/cluster.h"

#include <cstdint>

#include "disk/session.h"

namespace fat {

using fatfmt::Cluster;
using fatfmt::FatWidth;

// Runs the editor on the session's drive until the user quits. startCluster
// 0 or 1 opens in view mode at the top of the FAT; 2 or more in edit mode on
// that cluster. Borrows the session's sectorBuffer and FAT.
void runFatEditor(disk::DriveSession& session, Cluster startCluster);

}  // namespace fat

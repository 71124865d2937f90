// The sector editor.
#pragma once

#include <cstdint>

#include "disk/session.h"

namespace sector {

// Runs the editor on the session's drive from the given sector; the sector
// is updated in place to the last one shown. Borrows the session's
// sectorBuffer (the page) and secondSectorBuffer (the copy buffer); reads
// the FAT, and writes it only through an import's re-read.
void runSectorEditor(disk::DriveSession& session, uint32_t& currentSector);

}  // namespace sector

// Placeholder until the host drives land.
#include "platform/host/drives.h"

namespace hostdrives {
bool getDpb(int, uint8_t*) { return false; }
int readSectors(int, uint32_t, uint16_t, void*) { return -1; }
int writeSectors(int, uint32_t, uint16_t, const void*) { return -1; }
uint16_t sectorSize(int) { return 0; }
void diskReset() {}
int currentDrive() { return 0; }
void releaseAll() {}
bool reacquireAll() { return true; }
}  // namespace hostdrives

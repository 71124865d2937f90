// Placeholder until the file services land.
#include "platform/host/hostfiles.h"

namespace hostfiles {
int open(const char*, int) { return -1; }
long read(int, void*, size_t) { return -1; }
long write(int, const void*, size_t) { return -1; }
long seek(int, long, int) { return -1; }
int close(int) { return -1; }
int setTime(int, uint16_t, uint16_t) { return -1; }
int setAttributes(const char*, uint8_t) { return -1; }
}  // namespace hostfiles

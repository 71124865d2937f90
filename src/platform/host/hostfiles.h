// Host files through the POSIX calls (paths in UTF-8 after conversion).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostfiles {

int open(const char* path, int flags);  // plat::HostOpenFlags; -1 on failure
long read(int handle, void* buffer, size_t n);
long write(int handle, const void* buffer, size_t n);
long seek(int handle, long offset, int whence);
int close(int handle);
int setTime(int handle, uint16_t date, uint16_t time);
int setAttributes(const char* path, uint8_t attributes);
int remove(const char* path);  // unlinks a file; 0 or -1
int makeDirectory(const char* path);  // mkdir; an existing directory counts; 0 or -1

}  // namespace hostfiles

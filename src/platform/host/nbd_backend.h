// Disks served over NBD: virtual-machine images (qcow2, VMDK, VDI, VHD,
// VHDX) through a qemu-nbd this program starts on a private Unix socket,
// and disks an NBD server already exports (nbd:// and nbd+unix:// URIs).
// The drive layer reads and writes bytes through a connection as it does
// through an image file; without libnbd (pkg-config libnbd) the build has
// no connections and says which package is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hostnbd {

enum class VmFormat { none, qcow2, vmdk, vdi, vhd, vhdx };

// The format of an image from its first bytes (head, at least 512 when the
// file has them) and its last 512 (tail, nullptr for a file shorter than
// that): qcow2, VMDK (sparse or a descriptor), VDI, VHDX by their magic at
// the start; VHD by its "conectix" footer, at the start (a dynamic disk's
// copy) or in the last 512 bytes (a fixed disk).
VmFormat detectFormat(const uint8_t* head, size_t headBytes, const uint8_t* tail);
// qemu-nbd's --format name ("qcow2", "vmdk", "vdi", "vpc", "vhdx").
const char* formatName(VmFormat f);

// "nbd://..." or "nbd+unix://..."
bool isNbdUri(const std::string& path);

// True when this build can open NBD disks.
bool available();

struct Connection;

// Connects to the disk: for a VM image starts qemu-nbd on a socket of its
// own (read-only when asked; the server ends with this process, whatever
// way it ends), for a URI connects to it. nullptr with the reason in error,
// naming the disk (and the package of a missing tool or library).
std::shared_ptr<Connection> open(const std::string& path, VmFormat format, bool readOnly, std::string& error);
// Ends the connection and stops the server it started (waits for it).
void close(Connection& c);

// For a handler of a signal that ends the program: stops the servers and
// removes their socket folders, with async-signal-safe calls only.
void stopServersOnSignal();

uint64_t size(const Connection& c);
bool writable(const Connection& c);
// The server this connection started (0: none, a URI's server is not ours).
int serverPid(const Connection& c);
bool read(Connection& c, uint64_t pos, size_t n, uint8_t* out);
bool write(Connection& c, uint64_t pos, size_t n, const uint8_t* in);
bool flush(Connection& c);

}  // namespace hostnbd

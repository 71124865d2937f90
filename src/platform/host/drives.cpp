#include "platform/host/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>

#include "format/bytes.h"
#include "platform/aligned.h"
#include "platform/dpb.h"
#include "platform/host/journal.h"
#include "platform/host/geometry.h"
#include "platform/host/nbd_backend.h"
#include "platform/host/partitions.h"

namespace hostdrives {
namespace {

constexpr size_t kBlockBytes = 256 * 1024;  // read-ahead unit
constexpr size_t kCacheBlocks = 4;

// One opened image file, block device or memory volume; shared by the drives
// of its partitions.
struct Image {
    std::string path;
    std::string realPath;  // resolved at the first open (the journal's name)
    int fd = -1;
    bool ownsFd = true;   // false: a descriptor handed over, never closed here
    bool memory = false;
    std::vector<uint8_t> mem;
    bool writable = false;
    bool isBlock = false;
    bool regular = false;  // a regular file opened by path: it may be mapped
    bool locked = false;
    bool dirty = false;   // written since the last disk reset
    uint64_t size = 0;    // bytes
    dev_t dev = 0;
    ino_t ino = 0;
    int users = 0;

    struct Block {
        bool used = false;
        bool failed = false;  // the whole block could not be read: go sector by sector
        uint64_t index = 0;
        size_t length = 0;
        uint64_t lastUse = 0;
        plat::AlignedBuffer data;
    };
    std::array<Block, kCacheBlocks> cache;
    uint64_t tick = 0;
    // The block the last read was served from (read whole), so that the next
    // sector of a walk through the image is one range check and a copy.
    Block* hot = nullptr;
    // The O_DIRECT descriptor of the reads from the medium, opened by the
    // first of them (-2: the open failed).
    int directFd = -1;

    // A read-only shared mapping of the whole file, made on the first scan
    // in place; the program's own writes show in it. viewFailed: the file
    // failed under it (it shrank, an I/O error): no view until reopened.
    const uint8_t* view = nullptr;
    size_t viewBytes = 0;
    bool viewFailed = false;

    // A disk served over NBD (a VM image through the qemu-nbd started for
    // it, or an nbd:// URI): its bytes go through the connection; fd, when
    // open, only holds the image file's lock.
    std::shared_ptr<hostnbd::Connection> nbd;
};

struct BadRange {
    uint32_t first, last;
};

struct Drive {
    bool mounted = false;
    bool reserved = false;
    std::shared_ptr<Image> image;
    uint64_t offset = 0;        // byte offset of the volume in the image
    uint64_t extentBytes = 0;   // bytes the volume may occupy (partition length or the rest of the image)
    uint16_t bps = 512;
    uint32_t totalSectors = 0;  // sectors at or past this are out of the volume
    bool valid = false;
    uint8_t dpb[plat::kDpbSize] = {};
    std::vector<BadRange> bad;
    // The drive's write-ahead journal (journal.h); nullptr when it keeps
    // none. noWrites: the journal could not be opened, so nothing is written.
    hostjournal::Journal* journal = nullptr;
    bool noWrites = false;
};

std::array<Drive, kMaxDrives> g_drives;
std::vector<std::pair<int, BadRange>> g_badList;  // as last set, for drives mounted later
long g_readCalls = 0;
bool (*g_readFault)(uint64_t, size_t) = nullptr;
bool g_mapping = true;

std::string errnoText(int e) { return std::strerror(e); }

void applyBadList(int drive) {
    g_drives[drive].bad.clear();
    for (const auto& [d, r] : g_badList)
        if (d == drive) g_drives[drive].bad.push_back(r);
}

bool isBad(const Drive& d, uint32_t s) {
    for (const BadRange& r : d.bad)
        if (s >= r.first && s <= r.last) return true;
    return false;
}

// True when any sector of first .. last is made to fail.
bool anyBad(const Drive& d, uint32_t first, uint32_t last) {
    for (const BadRange& r : d.bad)
        if (r.first <= last && r.last >= first) return true;
    return false;
}

// Whole-buffer pread; false on an error or a short read.
bool preadAll(int fd, uint8_t* out, size_t n, uint64_t pos) {
    if (g_readFault && g_readFault(pos, n)) return false;
    while (n > 0) {
        ++g_readCalls;
        ssize_t got = ::pread(fd, out, n, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<size_t>(got);
        pos += static_cast<uint64_t>(got);
    }
    return true;
}

// The image's bytes from the file or device, or over NBD.
bool imageRead(Image& im, uint8_t* out, size_t n, uint64_t pos) {
    if (!im.nbd) return preadAll(im.fd, out, n, pos);
    if (g_readFault && g_readFault(pos, n)) return false;
    ++g_readCalls;
    return hostnbd::read(*im.nbd, pos, n, out);
}

bool pwriteAll(int fd, const uint8_t* in, size_t n, uint64_t pos) {
    while (n > 0) {
        ssize_t put = ::pwrite(fd, in, n, static_cast<off_t>(pos));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        in += put;
        n -= static_cast<size_t>(put);
        pos += static_cast<uint64_t>(put);
    }
    return true;
}

Image::Block* cachedBlock(Image& im, uint64_t index) {
    Image::Block* victim = &im.cache[0];
    for (auto& b : im.cache) {
        if (b.used && b.index == index) {
            b.lastUse = ++im.tick;
            return &b;
        }
        if (!b.used || (victim->used && b.lastUse < victim->lastUse)) victim = &b;
    }
    uint64_t start = index * kBlockBytes;
    size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, im.size - start));
    if (victim == im.hot) im.hot = nullptr;
    victim->used = true;
    victim->index = index;
    victim->length = length;
    victim->lastUse = ++im.tick;
    // Short of memory, the block is read as a failed one: straight into
    // the caller's buffer.
    victim->failed = !victim->data.reserve(kBlockBytes) || !imageRead(im, victim->data.data(), length, start);
    return victim;
}

// Reads bytes of the image; false when any of them cannot be read.
bool readBytes(Image& im, uint64_t pos, size_t n, uint8_t* out) {
    if (pos > im.size || n > im.size - pos) return false;
    if (im.memory) {
        std::memcpy(out, im.mem.data() + pos, n);
        return true;
    }
    if (im.fd < 0 && !im.nbd) return false;
    // A read of a whole block or more (the search's runs) goes straight
    // into the caller's buffer; should it fail, the blocks say which parts
    // can be read.
    if (n >= kBlockBytes && imageRead(im, out, n, pos)) return true;
    if (Image::Block* b = im.hot) {
        const uint64_t start = b->index * kBlockBytes;
        if (pos >= start && pos - start + n <= b->length) {
            b->lastUse = ++im.tick;
            std::memcpy(out, b->data.data() + (pos - start), n);
            return true;
        }
    }
    while (n > 0) {
        uint64_t index = pos / kBlockBytes;
        size_t inBlock = static_cast<size_t>(pos - index * kBlockBytes);
        size_t part = std::min(n, kBlockBytes - inBlock);
        Image::Block* b = cachedBlock(im, index);
        if (b->failed) {
            if (!imageRead(im, out, part, pos)) return false;
        } else {
            std::memcpy(out, b->data.data() + inBlock, part);
            im.hot = b;
        }
        out += part;
        pos += part;
        n -= part;
    }
    return true;
}

void invalidate(Image& im, uint64_t pos, size_t n) {
    for (auto& b : im.cache) {
        if (!b.used) continue;
        uint64_t start = b.index * kBlockBytes;
        if (pos < start + kBlockBytes && pos + n > start) {
            b.used = false;
            if (&b == im.hot) im.hot = nullptr;
        }
    }
}

bool writeBytes(Image& im, uint64_t pos, size_t n, const uint8_t* in) {
    if (!im.writable || pos > im.size || n > im.size - pos) return false;
    if (im.memory) {
        std::memcpy(im.mem.data() + pos, in, n);
        return true;
    }
    if (im.fd < 0 && !im.nbd) return false;
    invalidate(im, pos, n);
    bool ok = im.nbd ? hostnbd::write(*im.nbd, pos, n, in) : pwriteAll(im.fd, in, n, pos);
    im.dirty = true;
    return ok;
}

void dropCache(Image& im) {
    im.hot = nullptr;
    for (auto& b : im.cache) {
        b.used = false;
        b.data.release();
    }
}

// True when a loop device is backed by this file: writing to it would
// change a volume the kernel may have mounted.
bool backsLoopDevice(dev_t dev, ino_t ino) {
    DIR* dir = ::opendir("/sys/block");
    if (!dir) return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "loop", 4) != 0) continue;
        std::ifstream in(std::string("/sys/block/") + e->d_name + "/loop/backing_file");
        std::string backing;
        if (!std::getline(in, backing) || backing.empty()) continue;
        struct stat st {};
        if (::stat(backing.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// ---- Views in place ----
//
// A file that shrinks under its mapping makes the pages past its new end
// raise SIGBUS when they are touched. While a scan runs over a view, the
// handler below puts a page of zeros over the page that failed and notes
// it; the scan's answer is then dropped and the sectors are read instead.
// A SIGBUS anywhere else gets the action there was before.

struct ViewGuard {
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t faulted = 0;
    uintptr_t low = 0, high = 0;  // the view being scanned
    uintptr_t pageSize = 4096;
    bool installed = false;
    struct sigaction previous {};
};
ViewGuard g_guard;

void onBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (g_guard.active && at >= g_guard.low && at < g_guard.high) {
        void* page = reinterpret_cast<void*>(at & ~(g_guard.pageSize - 1));
        if (::mmap(page, g_guard.pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            g_guard.faulted = 1;
            return;
        }
    }
    // Not a view's fault: the earlier action takes it when the access runs
    // again on the return.
    ::sigaction(SIGBUS, &g_guard.previous, nullptr);
    (void)sig, (void)context;
}

bool installGuard() {
    if (g_guard.installed) return true;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_guard.pageSize = static_cast<uintptr_t>(page);
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    if (::sigaction(SIGBUS, &sa, &g_guard.previous) != 0) return false;
    g_guard.installed = true;
    return true;
}

void dropView(Image& im) {
    if (im.view) ::munmap(const_cast<uint8_t*>(im.view), im.viewBytes);
    im.view = nullptr;
    im.viewBytes = 0;
}

bool makeView(Image& im) {
    if (im.view) return true;
    if (!g_mapping || !im.regular || im.viewFailed || im.fd < 0 || im.size == 0 || !installGuard()) return false;
    if (im.size > SIZE_MAX) return false;
    void* p = ::mmap(nullptr, static_cast<size_t>(im.size), PROT_READ, MAP_SHARED, im.fd, 0);
    if (p == MAP_FAILED) {
        im.viewFailed = true;
        return false;
    }
    im.view = static_cast<const uint8_t*>(p);
    im.viewBytes = static_cast<size_t>(im.size);
    return true;
}

void closeImage(Image& im) {
    dropView(im);
    if (im.nbd) {
        hostnbd::close(*im.nbd);
        im.nbd.reset();
    }
    if (im.fd >= 0 && im.ownsFd) {
        if (im.locked) ::flock(im.fd, LOCK_UN);
        ::close(im.fd);
        im.fd = -1;
    }
    im.locked = false;
    if (im.directFd >= 0) ::close(im.directFd);
    im.directFd = -1;
    dropCache(im);
}

// Opens an NBD disk for the image: a VM image's qemu-nbd (lockFd, the
// image file, is kept for its lock) or a URI's server.
bool openNbd(Image& im, int lockFd, hostnbd::VmFormat format, bool wantWrite, std::string* error,
             std::string* notice) {
    std::string why;
    std::shared_ptr<hostnbd::Connection> c = hostnbd::open(im.path, format, !wantWrite, why);
    if (!c) {
        if (error) *error = why;
        return false;
    }
    if (wantWrite && !hostnbd::writable(*c) && notice) *notice = im.path + " is served read-only: opened read-only";
    im.nbd = std::move(c);
    im.fd = lockFd;
    im.ownsFd = true;
    im.writable = hostnbd::writable(*im.nbd);
    im.isBlock = false;
    im.regular = false;  // never mapped: the search reads it
    im.viewFailed = false;
    im.size = hostnbd::size(*im.nbd);
    return true;
}

// Opens (or reopens) an image file or device. wantWrite false opens it
// read-only. On success im.fd, writable, isBlock, locked, size, dev, ino are set.
bool openImage(Image& im, bool wantWrite, std::string* error, std::string* notice) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot open " + im.path + ": " + why;
        return false;
    };
    // The journal names the image by its real path (an NBD address: as given).
    if (im.realPath.empty()) {
        char* real = ::realpath(im.path.c_str(), nullptr);
        im.realPath = real ? real : im.path;
        std::free(real);
    }
    if (hostnbd::isNbdUri(im.path)) return openNbd(im, -1, hostnbd::VmFormat::none, wantWrite, error, notice);
    struct stat st {};
    if (::stat(im.path.c_str(), &st) != 0) return fail(errnoText(errno));
    if (S_ISDIR(st.st_mode)) return fail(errnoText(EISDIR));
    // Only a file or a block device holds a disk: a FIFO, a terminal or
    // /dev/zero is none (and a FIFO would hold the open until a writer came).
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return fail("not a disk image");
    bool block = S_ISBLK(st.st_mode);
    int fd = -1;
    bool writable = false;
    if (wantWrite) {
        if (!block && backsLoopDevice(st.st_dev, st.st_ino)) {
            if (notice) *notice = im.path + " backs a loop device: opened read-only";
        } else if (!block && (st.st_mode & 0222) == 0) {
            // A read-only file stays read-only, even for root.
            if (notice) *notice = im.path + " is not writable: opened read-only";
        } else {
            fd = ::open(im.path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | (block ? O_EXCL : 0));
            if (fd >= 0) {
                writable = true;
            } else if (errno == EBUSY) {
                if (notice) *notice = im.path + " is in use (mounted?): opened read-only";
            } else if (errno == EACCES || errno == EROFS || errno == EPERM) {
                if (notice) *notice = im.path + " is not writable: opened read-only";
            } else {
                return fail(errnoText(errno));
            }
        }
    }
    if (fd < 0) {
        fd = ::open(im.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return fail(errnoText(errno));
    }
    struct stat fst {};
    if (::fstat(fd, &fst) != 0 || (!S_ISREG(fst.st_mode) && !S_ISBLK(fst.st_mode))) {
        ::close(fd);
        return fail("not a disk image");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (writable && !block && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return fail("it is locked by another program");
        return fail(errnoText(e));
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (S_ISREG(fst.st_mode)) {
        // A virtual-machine image is served by qemu-nbd; the file opened
        // here keeps its lock.
        uint8_t head[4096] = {}, tail[512] = {};
        const size_t have = static_cast<size_t>(std::min<off_t>(end > 0 ? end : 0, sizeof head));
        const bool haveTail = end >= 1024 && preadAll(fd, tail, sizeof tail, static_cast<uint64_t>(end) - 512);
        const hostnbd::VmFormat format = have >= 512 && preadAll(fd, head, have, 0)
                                             ? hostnbd::detectFormat(head, have, haveTail ? tail : nullptr)
                                             : hostnbd::VmFormat::none;
        if (format != hostnbd::VmFormat::none) {
            im.locked = writable;
            im.dev = fst.st_dev;
            im.ino = fst.st_ino;
            if (!openNbd(im, fd, format, writable, error, notice)) {
                if (writable) ::flock(fd, LOCK_UN);
                ::close(fd);
                im.locked = false;
                return false;
            }
            return true;
        }
    }
    im.fd = fd;
    im.ownsFd = true;
    im.writable = writable;
    im.isBlock = block;
    im.regular = S_ISREG(fst.st_mode);
    im.viewFailed = false;
    im.locked = writable && !block;
    im.size = end > 0 ? static_cast<uint64_t>(end) : 0;
    im.dev = fst.st_dev;
    im.ino = fst.st_ino;
    return true;
}

using fatfmt::le16;
using fatfmt::le32;

void closeJournal(Drive& d) {
    hostjournal::close(d.journal);
    d.journal = nullptr;
}

// Sets up a drive over a volume of an image: reads its boot sector, builds
// the parameter block, and works out where the volume ends.
// bootOverride: a parameter block to use instead of the volume's own.
void setUpDrive(int drive, const std::shared_ptr<Image>& im, const Volume& v, const uint8_t* bootOverride = nullptr) {
    Drive& d = g_drives[drive];
    closeJournal(d);
    d = Drive{};
    d.mounted = true;
    d.image = im;
    d.offset = v.offset;
    d.extentBytes = v.extent;
    ++im->users;
    uint8_t boot[512] = {};
    size_t have = static_cast<size_t>(std::min<uint64_t>(sizeof boot, v.extent));
    bool read = have > 0 && readBytes(*im, v.offset, have, boot);
    if (bootOverride) {
        std::memcpy(boot, bootOverride, sizeof boot);
        have = sizeof boot;
        read = true;
    }
    d.valid = read && plat::dpbFromBootSector(boot, have, drive, d.dpb);
    if (d.valid) {
        d.bps = le16(boot + 11);
        uint32_t total = le16(boot + 19);
        if (total == 0) total = le32(boot + 32);
        d.totalSectors = static_cast<uint32_t>(std::min<uint64_t>(total, v.extent / d.bps));
    } else {
        d.bps = 512;
        d.totalSectors = static_cast<uint32_t>(std::min<uint64_t>(v.extent / 512, 0xFFFFFFFFu));
    }
    applyBadList(drive);
}

// The parameter block a volume is read with when it is not its boot
// sector's: the geometry asked for, or a standard floppy's when the boot
// sector has none and the FAT starts with that format's media byte. True
// with the block in bpb and a line for the user in why.
bool geometryFor(Image& im, const Volume& v, const MountRequest& request, uint8_t bpb[512], std::string& why) {
    uint8_t boot[512] = {};
    const bool haveBoot = v.extent >= 512 && readBytes(im, v.offset, 512, boot);
    hostgeom::Layout layout;
    if (!request.geometry.empty()) {
        std::string error;
        if (!hostgeom::parseLayout(request.geometry, layout, error)) return false;  // checked by the command line
        uint8_t fat[4] = {};
        const uint64_t fatPos = v.offset + static_cast<uint64_t>(layout.reservedSectors) * layout.bytesPerSector;
        if (fatPos + sizeof fat <= im.size) readBytes(im, fatPos, sizeof fat, fat);
        hostgeom::bootSectorFor(layout, fat[0], bpb);
        why = "read with the geometry " + (layout.name ? std::string(layout.name) : hostgeom::layoutText(layout)) +
              " (--geometry), not its boot sector's";
        return true;
    }
    uint8_t probe[plat::kDpbSize];
    if (haveBoot && plat::dpbFromBootSector(boot, sizeof boot, 0, probe)) return false;
    uint8_t fat[512] = {};
    if (v.extent < 1024 || !readBytes(im, v.offset + 512, sizeof fat, fat)) return false;
    if (!hostgeom::mediaByteFloppy(v.extent, fat, layout)) return false;
    hostgeom::bootSectorFor(layout, fat[0], bpb);
    why = std::string("no parameter block in its boot sector: read as a ") + layout.name + " floppy (media byte " +
          hostgeom::layoutText(layout).substr(hostgeom::layoutText(layout).rfind('=') + 1) + ")";
    return true;
}

std::shared_ptr<Image> findOpenImage(dev_t dev, ino_t ino) {
    for (auto& d : g_drives)
        if (d.mounted && d.image && !d.image->memory && d.image->dev == dev && d.image->ino == ino) return d.image;
    return nullptr;
}

// The volume's sectors past the journal: what the journal reads and writes.
bool volumeRead(void* context, uint32_t first, uint32_t count, uint8_t* out) {
    const Drive& d = *static_cast<const Drive*>(context);
    const uint64_t pos = d.offset + static_cast<uint64_t>(first) * d.bps;
    return readBytes(*d.image, pos, static_cast<size_t>(count) * d.bps, out);
}
bool volumeWrite(void* context, uint32_t first, uint32_t count, const uint8_t* in) {
    const Drive& d = *static_cast<const Drive*>(context);
    const uint64_t pos = d.offset + static_cast<uint64_t>(first) * d.bps;
    return writeBytes(*d.image, pos, static_cast<size_t>(count) * d.bps, in);
}

int g_operationDepth = 0;
bool g_journalRefused = false;
bool g_resetAtEnd = false;  // a disk reset came inside the operation

// Opens the journal of a writable drive; when it cannot be, the drive takes
// no writes and *notice says why.
void attachJournal(int drive, std::string* notice) {
    Drive& d = g_drives[drive];
    Image& im = *d.image;
    if (!hostjournal::settings().enabled || im.memory || !im.writable || !im.ownsFd) return;
    hostjournal::OpenRequest r;
    r.realPath = im.realPath;
    r.imageSize = im.size;
    r.offset = d.offset;
    r.sectorSize = d.bps;
    r.device = {&d, volumeRead, volumeWrite};
    std::string why, aside;
    d.journal = hostjournal::open(r, &why, &aside);
    if (!aside.empty() && notice) *notice = notice->empty() ? aside : *notice + "\ntorv: " + aside;
    if (d.journal) return;
    d.noWrites = true;
    g_journalRefused = true;
    if (notice) {
        std::string line = why + ": " + std::string(1, static_cast<char>('A' + drive)) + ": opened read-only";
        *notice = notice->empty() ? line : *notice + "\ntorv: " + line;
    }
}


}  // namespace

bool findVolumes(const uint8_t* sector0, const hostparts::Table& table, uint64_t imageSize, int partition,
                 std::vector<Volume>& volumes) {
    volumes.clear();
    if (partition != 0) {
        for (const hostparts::Partition& p : table.partitions) {
            if (p.number != partition || hostparts::isExtendedType(p.type)) continue;
            volumes.push_back(Volume{p.offset, p.extent});
            return true;
        }
        return false;
    }
    uint8_t probe[plat::kDpbSize];
    bool bootSector = sector0 && plat::dpbFromBootSector(sector0, 512, 0, probe);
    if (!bootSector)
        for (const hostparts::Partition& p : table.partitions)
            if (hostparts::isFatType(p.type)) volumes.push_back(Volume{p.offset, p.extent});
    if (volumes.empty()) volumes.push_back(Volume{0, imageSize});
    return true;
}

bool getDpb(int drive, uint8_t dpb[plat::kDpbSize]) {
    if (drive < 0 || drive >= kMaxDrives) return false;
    const Drive& d = g_drives[drive];
    // DOS builds the block from the boot sector: an unreadable one makes the drive invalid.
    if (!d.mounted || !d.valid || isBad(d, 0)) return false;
    std::memcpy(dpb, d.dpb, plat::kDpbSize);
    return true;
}

int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) {
    if (drive < 0 || drive >= kMaxDrives) return -1;
    Drive& d = g_drives[drive];
    if (!d.mounted) return -1;
    if (count == 0) return 0;
    const uint64_t end = static_cast<uint64_t>(first) + count;
    if (end > d.totalSectors || anyBad(d, first, static_cast<uint32_t>(end - 1))) return -1;
    const uint64_t pos = d.offset + static_cast<uint64_t>(first) * d.bps;
    if (!readBytes(*d.image, pos, static_cast<size_t>(count) * d.bps, static_cast<uint8_t*>(buffer))) return -1;
    hostjournal::patch(d.journal, first, count, static_cast<uint8_t*>(buffer));
    return 0;
}

bool scanSectors(int drive, uint32_t first, uint16_t count, plat::SectorScan scan, void* context, int* result) {
    if (drive < 0 || drive >= kMaxDrives || count == 0) return false;
    Drive& d = g_drives[drive];
    if (!d.mounted) return false;
    Image& im = *d.image;
    const uint64_t end = static_cast<uint64_t>(first) + count;
    if (end > d.totalSectors || anyBad(d, first, static_cast<uint32_t>(end - 1))) return false;
    // Writes the journal holds are not in the file yet.
    if (hostjournal::holds(d.journal, first, count)) return false;
    const uint64_t pos = d.offset + static_cast<uint64_t>(first) * d.bps;
    const size_t n = static_cast<size_t>(count) * d.bps;
    if (!makeView(im) || pos > im.viewBytes || n > im.viewBytes - pos) return false;
    // The view ends where the file ended when it was made; a read fault
    // set for the tests stands for an unreadable spot: reads find it.
    if (g_readFault && g_readFault(pos, n)) return false;
    g_guard.low = reinterpret_cast<uintptr_t>(im.view);
    g_guard.high = g_guard.low + im.viewBytes;
    g_guard.faulted = 0;
    g_guard.active = 1;
    const int answer = scan(context, im.view + pos, count);
    g_guard.active = 0;
    if (g_guard.faulted) {
        dropView(im);
        im.viewFailed = true;
        return false;
    }
    *result = answer;
    return true;
}

void setMapping(bool on) {
    g_mapping = on;
    if (!on)
        for (auto& d : g_drives)
            if (d.mounted && d.image) dropView(*d.image);
}

int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) {
    if (drive < 0 || drive >= kMaxDrives) return -1;
    Drive& d = g_drives[drive];
    if (!d.mounted || !d.image->writable || d.noWrites) return -1;
    auto* in = static_cast<const uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t s = static_cast<uint64_t>(first) + i;
        if (s >= d.totalSectors || isBad(d, static_cast<uint32_t>(s))) return -1;
    }
    if (d.journal) return hostjournal::write(d.journal, first, count, in);
    uint64_t pos = d.offset + static_cast<uint64_t>(first) * d.bps;
    return writeBytes(*d.image, pos, static_cast<size_t>(count) * d.bps, in) ? 0 : -1;
}

uint16_t sectorSize(int drive) {
    if (drive < 0 || drive >= kMaxDrives || !g_drives[drive].mounted) return 0;
    return g_drives[drive].bps;
}

void diskReset() {
    // Inside an operation the journal still holds the writes: the images
    // are flushed when it ends and they are applied.
    if (g_operationDepth > 0) {
        g_resetAtEnd = true;
        return;
    }
    for (auto& d : g_drives) {
        if (!d.mounted || !d.image->dirty) continue;
        if (d.image->nbd) hostnbd::flush(*d.image->nbd);
        else if (d.image->fd >= 0) ::fdatasync(d.image->fd);
        d.image->dirty = false;
    }
}

int currentDrive() {
    for (int i = 0; i < kMaxDrives; ++i)
        if (g_drives[i].mounted) return i;
    return 0;
}

void releaseAll() {
    // What an operation holds reaches the images first; the journals stay
    // open (and locked) while the command runs.
    for (auto& d : g_drives)
        if (d.journal) hostjournal::flush(d.journal);
    const int depth = g_operationDepth;
    g_operationDepth = 0;
    diskReset();
    g_operationDepth = depth;
    for (auto& d : g_drives)
        if (d.mounted && !d.image->memory && d.image->ownsFd) closeImage(*d.image);
}

bool reacquireAll(std::string* error) {
    bool ok = true;
    for (auto& d : g_drives) {
        if (!d.mounted || d.image->memory || !d.image->ownsFd || d.image->fd >= 0 || d.image->nbd) continue;
        Image& im = *d.image;
        bool wasWritable = im.writable;
        std::string why;
        if (!openImage(im, wasWritable, &why, nullptr) || im.writable != wasWritable) {
            if (im.fd >= 0 && im.writable != wasWritable) closeImage(im);
            if (ok && error) *error = why.empty() ? im.path + " cannot be opened as before" : why;
            ok = false;
        }
    }
    return ok;
}

bool mountImage(const MountRequest& request, std::string* error, std::string* notice, std::vector<int>* drives,
                bool* badPartition) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (request.drive >= kMaxDrives || request.drive < -1) return fail("drive letter out of range");
    if (request.drive >= 0 && g_drives[request.drive].mounted)
        return fail(std::string("drive ") + static_cast<char>('A' + request.drive) + ": given twice");

    // The same file once more (another partition of it) shares the opening,
    // its lock and its cache: a second lock of our own would be refused.
    std::shared_ptr<Image> im;
    struct stat st {};
    if (::stat(request.path.c_str(), &st) == 0) im = findOpenImage(st.st_dev, st.st_ino);
    if (!im) {
        im = std::make_shared<Image>();
        im->path = request.path;
        if (!openImage(*im, !request.readOnly, error, notice)) return false;
    }

    // Which volumes of the image become drives.
    std::vector<Volume> volumes;
    uint8_t s0[512] = {};
    bool haveS0 = im->size >= 512 && readBytes(*im, 0, 512, s0);
    auto readSector = [](void* context, uint64_t lba, uint8_t out[512]) {
        Image& image = *static_cast<Image*>(context);
        return lba < image.size / 512 && readBytes(image, lba * 512, 512, out);
    };
    const hostparts::Table table = hostparts::readTable(haveS0 ? s0 : nullptr, im->size, readSector, im.get());
    if (!request.geometry.empty() && request.partition == 0) {
        // A geometry given for the image: the image is the volume.
        volumes.push_back(Volume{0, im->size});
    } else if (!findVolumes(haveS0 ? s0 : nullptr, table, im->size, request.partition, volumes)) {
        if (im->users == 0) closeImage(*im);
        if (badPartition) *badPartition = true;
        const std::string have = hostparts::listNumbers(table);
        return fail("no partition " + std::to_string(request.partition) + " in " + request.path + ": " +
                    (have.empty() ? std::string("it has no partitions") : request.path + " has partitions " + have));
    }
    if (!table.chainProblem.empty() && notice) {
        if (!notice->empty()) *notice += '\n';
        *notice += request.path + ": " + table.chainProblem;
    }
    for (Volume& v : volumes) {
        if (v.offset > im->size) v.extent = 0;
        // The volume may run past the image's end (a partial copy): those
        // sectors read as unreadable, but the volume keeps its size.
    }

    // Letters: the one asked for, or the next free ones. A letter asked for
    // names one drive: of several FAT partitions it takes the first.
    std::vector<int> letters;
    if (request.drive >= 0) {
        volumes.resize(1);
        letters.push_back(request.drive);
    } else {
        int from = 0;
        for (size_t i = 0; i < volumes.size(); ++i) {
            int l = nextFreeDrive(from);
            if (l < 0) {
                if (im->users == 0) closeImage(*im);
                return fail("no free drive letter for " + request.path);
            }
            letters.push_back(l);
            from = l + 1;
        }
    }
    for (size_t i = 0; i < volumes.size(); ++i) {
        uint8_t bpb[512];
        std::string why;
        const bool other = geometryFor(*im, volumes[i], request, bpb, why);
        if (!why.empty() && notice) {
            if (!notice->empty()) *notice += '\n';
            *notice += request.path + ": " + why;
        }
        setUpDrive(letters[i], im, volumes[i], other ? bpb : nullptr);
        attachJournal(letters[i], notice);
        if (drives) drives->push_back(letters[i]);
    }
    return true;
}

bool mountMemory(int drive, std::vector<uint8_t> image, bool readOnly, std::string* error) {
    if (drive < 0 || drive >= kMaxDrives || g_drives[drive].mounted) {
        if (error) *error = "drive letter not free for the sample disk";
        return false;
    }
    auto im = std::make_shared<Image>();
    im->path = "(sample disk)";
    im->memory = true;
    im->mem = std::move(image);
    im->size = im->mem.size();
    im->writable = !readOnly;
    setUpDrive(drive, im, Volume{0, im->size});
    return true;
}

bool mountDescriptor(int drive, int fd, const std::string& name, bool readOnly, std::string* error) {
    if (drive < 0 || drive >= kMaxDrives || g_drives[drive].mounted) {
        if (error) *error = "drive letter not free for " + name;
        return false;
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        if (error) *error = "cannot use " + name + ": " + errnoText(errno);
        return false;
    }
    auto im = std::make_shared<Image>();
    im->path = name;
    im->fd = fd;
    im->ownsFd = false;
    im->size = static_cast<uint64_t>(end);
    int flags = ::fcntl(fd, F_GETFL);
    im->writable = !readOnly && flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
    setUpDrive(drive, im, Volume{0, im->size});
    return true;
}

void unmountAll() {
    g_journalRefused = false;
    for (auto& d : g_drives) {
        closeJournal(d);
        if (d.mounted && d.image && --d.image->users == 0) closeImage(*d.image);
        d = Drive{};
    }
}

bool driveSource(int drive, std::string& path, uint64_t& offset) {
    if (drive < 0 || drive >= kMaxDrives || !g_drives[drive].mounted || !g_drives[drive].image) return false;
    const Image& im = *g_drives[drive].image;
    if (im.memory || !im.ownsFd || im.path.empty()) return false;
    path = im.path;
    offset = g_drives[drive].offset;
    return true;
}

bool isMounted(int drive) { return drive >= 0 && drive < kMaxDrives && g_drives[drive].mounted; }

int nextFreeDrive(int from) {
    for (int i = std::max(from, 0); i < kMaxDrives; ++i)
        if (!g_drives[i].mounted && !g_drives[i].reserved) return i;
    return -1;
}

void reserveDrive(int drive) {
    if (drive >= 0 && drive < kMaxDrives) g_drives[drive].reserved = true;
}

bool setBadSectors(const std::string& list, std::string* error) {
    std::vector<std::pair<int, BadRange>> parsed;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(pos, end - pos);
        pos = end + 1;
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        if (item.empty()) continue;
        auto bad = [&]() {
            if (error) *error = "TORV_BAD_SECTORS: '" + item + "' is not like A:100 or A:200-210";
            return false;
        };
        char letter = static_cast<char>(item[0] & ~0x20);
        if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != ':') return bad();
        auto number = [](const std::string& s, uint32_t& v) {
            if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
            unsigned long long n = std::stoull(s);
            if (n > 0xFFFFFFFFull) return false;
            v = static_cast<uint32_t>(n);
            return true;
        };
        std::string range = item.substr(2);
        size_t dash = range.find('-');
        BadRange r{};
        if (dash == std::string::npos) {
            if (!number(range, r.first)) return bad();
            r.last = r.first;
        } else if (!number(range.substr(0, dash), r.first) || !number(range.substr(dash + 1), r.last) ||
                   r.last < r.first) {
            return bad();
        }
        parsed.push_back({letter - 'A', r});
    }
    g_badList = std::move(parsed);
    for (int i = 0; i < kMaxDrives; ++i) applyBadList(i);
    return true;
}

long hostReadCalls() { return g_readCalls; }

void setHostReadFault(bool (*fails)(uint64_t position, size_t bytes)) { g_readFault = fails; }

namespace {
bool g_directFiles = false;
}  // namespace

void setDirectReadsOfFiles(bool on) { g_directFiles = on; }

void resetState() {
    unmountAll();
    g_badList.clear();
    g_readFault = nullptr;
    g_readCalls = 0;
    g_directFiles = false;
    g_operationDepth = 0;
    g_resetAtEnd = false;
}

int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer) {
    if (drive < 0 || drive >= kMaxDrives) return -1;
    Drive& d = g_drives[drive];
    if (!d.mounted) return -1;
    Image& im = *d.image;
    if (im.memory || im.fd < 0 || im.nbd || !(im.isBlock || g_directFiles) || hostjournal::holds(d.journal, first, count)) {
        if (buffer) return readSectors(drive, first, count, buffer);
        static plat::AlignedBuffer dropped;
        if (!dropped.reserve(static_cast<size_t>(count) * d.bps)) return -1;
        return readSectors(drive, first, count, dropped.data());
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t s = static_cast<uint64_t>(first) + i;
        if (s >= d.totalSectors || isBad(d, static_cast<uint32_t>(s))) return -1;
    }
    if (im.directFd == -1) {
        im.directFd = ::open(im.path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        if (im.directFd < 0) im.directFd = -2;  // not to be had: not asked again
    }
    const uint64_t pos = d.offset + static_cast<uint64_t>(first) * d.bps;
    const size_t n = static_cast<size_t>(count) * d.bps;
    // Direct transfers start and end on the device's logical blocks, into
    // memory aligned as strictly; 4 KiB serves every device. A null buffer
    // takes the bytes nowhere: the transfer alone answers.
    constexpr uint64_t kAlign = 4096;
    static plat::AlignedBuffer transfer;
    if (im.directFd < 0) {
        // No direct I/O to be had there: a read of its own, at least past
        // the read-ahead blocks.
        if (!buffer && !transfer.reserve(n)) return -1;
        return preadAll(im.fd, buffer ? static_cast<uint8_t*>(buffer) : transfer.data(), n, pos) ? 0 : -1;
    }
    if (g_readFault && g_readFault(pos, n)) return -1;
    const uint64_t start = pos / kAlign * kAlign;
    const uint64_t end = (pos + n + kAlign - 1) / kAlign * kAlign;
    if (!transfer.reserve(static_cast<size_t>(end - start))) return -1;
    size_t have = 0;
    while (have < pos + n - start) {
        ssize_t got = ::pread(im.directFd, transfer.data() + have, static_cast<size_t>(end - start) - have,
                              static_cast<off_t>(start + have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        have += static_cast<size_t>(got);
    }
    if (buffer) std::memcpy(buffer, transfer.data() + (pos - start), n);
    return 0;
}

// ---- Destinations that would write over a mounted volume ----

namespace {

// The whole disk of a block device: its parent in /sys/dev/block when it is
// a partition, else itself.
dev_t wholeDiskOf(dev_t rdev) {
    const std::string dir = "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
    struct stat st {};
    if (::stat((dir + "/partition").c_str(), &st) != 0) return rdev;
    std::ifstream in(dir + "/../dev");
    unsigned maj = 0, min = 0;
    char colon = 0;
    if (!(in >> maj >> colon >> min) || colon != ':') return rdev;
    return makedev(maj, min);
}

// The device number of an open block device image, 0 when unknown.
dev_t blockDeviceOf(const Image& im) {
    struct stat st {};
    if (im.fd >= 0 ? ::fstat(im.fd, &st) != 0 : ::stat(im.path.c_str(), &st) != 0) return 0;
    return S_ISBLK(st.st_mode) ? st.st_rdev : 0;
}

}  // namespace

bool namesMountedImage(const std::string& hostPath) {
    struct stat st {};
    if (hostPath.empty() || ::stat(hostPath.c_str(), &st) != 0) return false;  // links followed
    const bool block = S_ISBLK(st.st_mode);
    for (const Drive& d : g_drives) {
        if (!d.mounted || !d.image || d.image->memory) continue;
        const Image& im = *d.image;
        if (!block) {
            if (!im.isBlock && im.dev == st.st_dev && im.ino == st.st_ino) return true;
            continue;
        }
        if (!im.isBlock) continue;
        const dev_t mounted = blockDeviceOf(im);
        if (mounted == 0) continue;
        // The device itself, its whole disk, or one of its partitions.
        if (mounted == st.st_rdev || wholeDiskOf(mounted) == st.st_rdev || wholeDiskOf(st.st_rdev) == mounted)
            return true;
    }
    return false;
}

}  // namespace hostdrives

namespace hostdrives {

void beginOperation(const std::string& label, uint8_t kind, uint64_t target) {
    if (g_operationDepth++ > 0) return;
    for (auto& d : g_drives)
        if (d.journal) hostjournal::begin(d.journal, label, kind, target);
}

bool endOperation() {
    if (g_operationDepth == 0) return true;
    if (--g_operationDepth > 0) return true;
    bool ok = true;
    for (auto& d : g_drives)
        if (d.journal) ok = hostjournal::end(d.journal) && ok;
    if (g_resetAtEnd) {
        g_resetAtEnd = false;
        diskReset();
    }
    return ok;
}

bool journalRefused() { return g_journalRefused; }

bool driveInfo(int drive, DriveInfo& out) {
    if (drive < 0 || drive >= kMaxDrives || !g_drives[drive].mounted) return false;
    const Drive& d = g_drives[drive];
    out.realPath = d.image->realPath;
    out.imageSize = d.image->size;
    out.offset = d.offset;
    out.sectorSize = d.bps;
    out.totalSectors = d.totalSectors;
    out.writable = d.image->writable && !d.noWrites;
    out.journal = d.journal ? hostjournal::path(d.journal) : "";
    out.memory = d.image->memory || !d.image->ownsFd;
    return true;
}

}  // namespace hostdrives

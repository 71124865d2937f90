// The host's drives: disk images and block devices mounted as drive letters.
//
// A drive is a volume inside an image: the whole image, or one partition of
// it (a primary or a logical drive). Sector numbers are the volume's logical sectors (0 = its boot
// sector); the partition offset is added here. Reads are served from large
// read-ahead blocks (4 KiB aligned, as the system's copy into them is slow
// otherwise); a block that cannot be read whole is read sector by sector, so
// one bad sector does not hide its neighbours. A read of a block or more goes
// straight into the caller's buffer, and the search scans image files in
// place (scanSectors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/partitions.h"
#include "platform/platform.h"

namespace hostdrives {

constexpr int kMaxDrives = 26;

bool getDpb(int drive, uint8_t dpb[plat::kDpbSize]);
int readSectors(int drive, uint32_t first, uint16_t count, void* buffer);
int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer);
// Runs scan over the sectors in place, in a read-only shared mapping of the
// image (see plat::Backend::scanSectors). Only image files opened by path
// are mapped; block devices, memory volumes, descriptors handed over, bad
// sector ranges and sectors past the file's end are refused (read them).
// A file that shrinks or fails under the mapping makes the scan's answer
// void and the image is read from then on, until it is opened again.
bool scanSectors(int drive, uint32_t first, uint16_t count, plat::SectorScan scan, void* context, int* result);
// Off: no image is mapped (the benchmarks compare the two ways; TORV_NO_MAP).
void setMapping(bool on);
uint16_t sectorSize(int drive);
void diskReset();
// The drive DOS would call current: the first mounted drive (0 = A:).
int currentDrive();
// Closes and unlocks every image while a command runs, and opens them again.
// reacquireAll fails (and names the image in *error) when an image cannot be
// opened or locked again; the drives already reopened stay open.
void releaseAll();
bool reacquireAll(std::string* error = nullptr);

// ---- Mounting ----

struct MountRequest {
    std::string path;
    int drive = -1;       // 0 = A:; -1: the next free letters
    int partition = 0;    // 1..4: that MBR slot, 5..: that logical drive; 0: the whole image or its FAT partitions
    bool readOnly = false;
    // A geometry to read the volume with instead of its boot sector
    // (hostgeom::parseLayout's form); empty: the boot sector's, or for a
    // standard floppy without a parameter block the media byte's.
    std::string geometry;
};

// A volume inside an image: where it starts and how many bytes it may take.
struct Volume {
    uint64_t offset = 0;
    uint64_t extent = 0;
};
// Which volumes of an image become drives, from its first sector (nullptr
// when the image has none) and its partition table: with partition N that
// partition (1-4 a primary slot, 5 on a logical drive); with 0 the whole
// image when it starts with a boot sector, else its FAT partitions in table
// order (the primaries, then the logical drives in chain order), else the
// whole image. False when the partition asked for is not in the table.
bool findVolumes(const uint8_t* sector0, const hostparts::Table& table, uint64_t imageSize, int partition,
                 std::vector<Volume>& volumes);

// Opens an image or block device and mounts it. Returns false with a reason
// in *error (naming the image) when it cannot be opened, is locked by another
// program, lacks the partition asked for, or no drive letter is free.
// *notice gets a line when the image was opened read-only against the
// request (it backs a loop device, the device is in use, no write access).
// The drives it took are appended to *drives when given. A partition asked
// for that the image lacks sets *badPartition (the error then lists the
// partitions there are). A chain of extended boot records cut short adds a
// line to *notice; the logical drives found before the fault are mounted.
// So does a volume read with a geometry other than its boot sector's.
bool mountImage(const MountRequest& request, std::string* error, std::string* notice,
                std::vector<int>* drives = nullptr, bool* badPartition = nullptr);
// Mounts a volume held in memory (the built-in sample disk).
bool mountMemory(int drive, std::vector<uint8_t> image, bool readOnly, std::string* error);
// Mounts an image through a descriptor the caller keeps open (a memory file
// shared with the loader). It is neither locked nor closed by releaseAll.
bool mountDescriptor(int drive, int fd, const std::string& name, bool readOnly, std::string* error);
void unmountAll();
bool isMounted(int drive);
// The image file or block device a drive was mounted from (UTF-8) and the
// volume's byte offset in it; false for memory volumes and descriptors.
bool driveSource(int drive, std::string& path, uint64_t& offset);
// The first drive at or after `from` that is neither mounted nor reserved; -1 when none.
int nextFreeDrive(int from = 0);
// Keeps a letter for a later mountImage with an explicit drive.
void reserveDrive(int drive);

// True when hostPath, links followed, names an image file a drive has open
// (the same device and inode, whatever the path) or a mounted block device,
// its whole disk or one of its partitions: a file written there would write
// over a volume being edited.
bool namesMountedImage(const std::string& hostPath);

// Fault injection: "A:100,A:200-210" makes reads and writes of those logical
// sectors fail. Returns false (reason in *error) on a malformed list; an
// empty list clears it.
bool setBadSectors(const std::string& list, std::string* error);

// Counters for tests and benchmarks: system read calls made on images.
long hostReadCalls();
// Makes the system reads of image bytes fail wherever fails(position, bytes)
// says so (a disk with unreadable spots, for tests); nullptr ends it.
void setHostReadFault(bool (*fails)(uint64_t position, size_t bytes));

// Reads sectors from the medium itself: on a block device through a
// descriptor opened with O_DIRECT (aligned transfers, neither the page cache
// nor the read-ahead blocks); on image files and memory volumes as
// readSectors. The bad-sector list applies as to readSectors. A null buffer
// reads the sectors and drops them.
int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer);
// Tests: image files are read as block devices are (direct I/O) too.
void setDirectReadsOfFiles(bool on);

// Back to the state the program starts in, for the test fixture between two
// tests: every drive unmounted and no letter reserved, no bad sectors, no
// read fault, image files read as files, the read counter at zero and no
// operation open.
void resetState();

// ---- Operations and the journal ----
//
// A writable image opened by path keeps a write-ahead journal per drive
// when hostjournal::settings() enable it (journal.h); a drive whose journal
// cannot be opened takes no writes (mountImage's notice says why).

// Groups the writes that follow, on every drive, as one operation labelled
// label (UTF-8) until endOperation; nested pairs count as the outer one.
// kind and target mark an undo or a redo (hostjournal::OperationKind).
void beginOperation(const std::string& label, uint8_t kind = 0, uint64_t target = 0);
// Applies what the operation's writes hold; false when any of them failed.
bool endOperation();

struct DriveInfo {
    std::string realPath;
    uint64_t imageSize = 0;
    uint64_t offset = 0;
    uint16_t sectorSize = 512;
    uint32_t totalSectors = 0;
    bool writable = false;
    bool memory = false;   // held in memory or a descriptor handed over
    std::string journal;   // the open journal's file, "" when none
};
bool driveInfo(int drive, DriveInfo& out);
// True when a drive mounted since the last unmountAll takes no writes
// because its journal could not be opened.
bool journalRefused();

}  // namespace hostdrives

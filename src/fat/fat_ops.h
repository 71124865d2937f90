// The FAT editor's chain operations on the table and the disk, apart from
// the screen: the cluster in front of another, the surface check's repair,
// the dump panel's lines, the chain copy and the directory entry for a
// chain. Internal to src/fat and its tests.
#pragma once

#include "format/cluster.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"

namespace fat {

using fatfmt::Cluster;
using fatfmt::FatWidth;

struct FatEditorState;

// ---- Chains -------------------------------------------------------------

// The cluster whose entry holds k, by a plain search of the table (the
// highest such cluster below k, else the lowest above it; k itself never
// counts); endMark when none does. Unlike a chain walk it also answers for
// a k whose own entry ends its chain with a value other than endMark.
Cluster clusterInFront(const disk::FatTable& fat, Cluster highest, Cluster k);
// The first cluster of the chain that holds k, found through clusterInFront
// when k's own entry is not a link or endMark (so such an end is deleted with
// the chain in front of it).
Cluster chainStartOf(const disk::FatTable& fat, Cluster highest, Cluster k);
// True when entry value e ends a chain: endMark and every other value that
// is neither free, nor a link (2 .. highest), nor badMark.
bool endsChain(const disk::FatTable& fat, Cluster e);

// ---- Surface check --------------------------------------------------------

enum class CheckFinding { free, marked, used };
struct CheckRepair {
    CheckFinding finding = CheckFinding::free;
    bool firstOfFile = false;  // no cluster links to it: "ファイルの先頭！"
    // The clusters that linked to it, each repaired (a cross-link has more
    // than one); the first is the one the line of the bad cluster covers.
    std::vector<Cluster> repaired;
};
// Marks unreadable cluster k bad in the table and takes it out of its chain:
// a free cluster is marked, a bad one left alone; a cluster in use is
// bridged (every cluster in front gets k's successor) or, when k ended the
// chain, every cluster in front becomes an end.
CheckRepair markUnreadable(disk::FatTable& fat, Cluster highest, Cluster k);
// Reads the sectors of cluster k one at a time into buffer, stopping at the
// first that fails; true when all could be read.
bool clusterReadable(int drive, const disk::DriveParams& dp, Cluster k, uint8_t* buffer);

// The check's reads ahead of the cursor: a span of clusters read from the
// medium in one transfer answers for each of them; a span that fails is
// read again a cluster at a time, and a cluster that fails sector by
// sector, so that the findings are those of reading every sector alone.
constexpr uint32_t kCheckSpanBytes = 1u << 20;
struct CheckAhead {
    Cluster readFirst = 0, readEnd = 0;  // clusters [readFirst, readEnd) read by the last span
    Cluster singlyEnd = 0;               // clusters below it (a failed span) are read one at a time
};
// True when cluster k (checked in ascending order up to last) can be read.
bool clusterReadableAhead(int drive, const disk::DriveParams& dp, Cluster k, Cluster last, CheckAhead& ahead);

// ---- Dump panel -----------------------------------------------------------

struct DumpGeometry {
    uint16_t gridRows = 0, dumpTop = 0, dumpRows = 0;
};
// The grid and dump rows when the panel takes its rows from a grid of r0 rows.
DumpGeometry dumpGeometry(uint16_t r0);
// The text column of line `line` of a sector (bytes line * 16 ..): 16 bytes,
// or 17 when a double-byte character is completed from the next line.
// textMode 0 shows control and upper-half bytes as '.', textMode 1 as
// Shift-JIS. out holds 18 bytes and is zero-terminated.
int dumpText(const uint8_t* sector, int bytesPerSector, int line, int textMode, char* out);
// Four upper-case hexadecimal digits, zero-terminated.
void hex4(uint16_t v, char out[5]);
// The 48 columns of hexadecimal bytes (" XX" each), zero-terminated.
void dumpHex(const uint8_t* row, char out[49]);

// ---- Chain copy -----------------------------------------------------------

struct CopyResult {
    bool opened = false;      // the file could be created
    bool written = false;     // every byte reached the file and it was closed
    uint32_t unreadable = 0;  // sectors that could not be read (written as zeros)
};
// Writes the clusters of list (up to its endMark entry) into a new file,
// every sector of each cluster in order; an unreadable sector is written as
// zeros. A file that could not be written whole is removed. A host path
// that names a mounted image or device is not opened (opened stays false).
CopyResult writeChainFile(const char* path, int drive, const disk::DriveParams& dp, const Cluster* list,
                           uint8_t* sectorBuffer);
// True when path names a file on the drive being edited (resolved as the
// directory editor's Copy resolves its destination) whose chain holds a
// cluster of the chain under the cursor: opening it for writing would free
// the clusters about to be copied. Leaves that chain in the chain buffer.
bool destinationHoldsChain(FatEditorState& st, const char* path);
// The drive a file path names ("B:\X" is 1), or -1 for a host path.
int pathDrive(const char* path);
// Copies into fat every entry in which after differs from before (the
// clusters a file written through the file services took or gave back).
// Returns the number of entries changed.
uint32_t takeDiskChanges(disk::FatTable& fat, const disk::FatTable& before, const disk::FatTable& after);

// ---- Directory entry for a chain --------------------------------------------

// The disk layer's owner search and root-entry creation as Owner and maKfil
// call them (the tests put failing ones here).
extern disk::OwnerResult (*ownerSearch)(disk::DriveSession& session, Cluster cluster, char* text);
// The search Owner falls back on when no record starts the chain: the record
// whose chain reaches the cursor cluster.
extern disk::OwnerResult (*reachingOwnerSearch)(disk::DriveSession& session, Cluster cluster, char* text);
extern disk::RootEntryResult (*rootEntryMaker)(disk::DriveSession& session, const char* name, uint8_t attributes,
                                               uint16_t date, uint16_t time, Cluster firstCluster, uint32_t size);

// Puts the disk layer's searches and root-entry creation back in the three
// seams above and lifts the allocation limit (allocationsLeft): the state
// the editor starts in, for the test fixture between two tests.
void resetSeams();

// The name text addRootEntry takes, built from a typed name with the DOS
// short-name rules (upper case, 8.3, a first byte 0xE5 kept as 0x05);
// false when DOS would refuse the name. text holds 13 bytes.
bool entryNameText(const char* typed, char text[13], uint8_t shortName[11]);
// True when a live record of the root directory has that short name.
bool rootHasName(disk::DriveSession& session, const uint8_t shortName[11]);
// The size a file entry records for a chain of `length` clusters; false for
// a chain that loops (length -1).
bool chainFileSize(int32_t length, const disk::DriveParams& dp, uint32_t& size);

}  // namespace fat

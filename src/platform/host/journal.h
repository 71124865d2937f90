// The write-ahead journal of a drive: before a write reaches the image, the
// old contents of the sectors it overwrites are on stable storage in the
// drive's journal file (docs/journal.md describes the file).
//
// The journal sits under the drive layer's writes and over any sector
// device (a raw image or block device, or whatever backend serves the
// sectors): it reads and writes the device through the Device callbacks.
//
// The writes of one user action form an operation. While an operation is
// open its writes are held in memory (reads of the drive see them through
// patch) and their old contents appended to the journal; at its end the
// journal is flushed once (fdatasync) and the held writes are applied. An
// operation holding more than the step size is flushed and applied in steps.
// A write whose record cannot be appended (no room) fails, and with it the
// whole operation: what it had applied is put back, its records are cut off
// the journal, and its later writes fail until it ends.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace hostjournal {

// ---- Checks -------------------------------------------------------------

// CRC-32C (Castagnoli: polynomial 0x82F63B78 reflected, ~0 in and out, as
// iSCSI and ext4 use it); crc carries on from an earlier part. crc32Tables
// is the same without the processor's instruction (the tests compare them).
uint32_t crc32(const void* bytes, size_t n, uint32_t crc = 0);
uint32_t crc32Tables(const void* bytes, size_t n, uint32_t crc = 0);
// The hash of a sector's bytes (n a multiple of 8): h = 0xCBF29CE484222325;
// for each little-endian 64-bit word w: h = (h ^ w) * 0x100000001B3; then
// h ^ (h >> 32). One word that differs always changes it.
uint64_t sectorHash(const uint8_t* bytes, size_t n);
// The sector hashes of count sectors of n bytes each, one after the other.
void sectorHashes(const uint8_t* bytes, uint32_t count, size_t n, uint64_t* out);

// ---- Settings -----------------------------------------------------------

constexpr uint64_t kDefaultLimit = 256ull << 20;

struct Settings {
    bool enabled = false;     // the editor turns it on (--no-journal turns it off)
    std::string directory;    // empty: $XDG_STATE_HOME/torv/journal (~/.local/state/torv/journal)
    uint64_t limit = kDefaultLimit;  // bytes of whole sessions kept per journal
    bool continueSession = false;    // a restart of the editor: no new session header
    // A journal of another image at the image's path (another size, sector
    // size or offset: the file was replaced) is set aside, renamed with the
    // time, and a new one begun; off, such a journal is refused.
    bool setAsideForeign = false;
    // Fault switches for the tests: the journal file never grows past
    // fullAfter bytes (-1: no such limit; TORV_JOURNAL_FULL_AFTER), and the
    // program kills itself at a point of an operation (TORV_JOURNAL_KILL_AT:
    // "synced" after the journal's flush, before the image is written;
    // "applied:N" after N held writes reached the image).
    int64_t fullAfter = -1;
    std::string killAt;
};
void configure(const Settings& settings);
const Settings& settings();
// Reads TORV_JOURNAL_FULL_AFTER and TORV_JOURNAL_KILL_AT into the settings.
void readFaultSwitches(Settings& settings);

// The journal directory of the settings (created 0700 when create is set).
std::string directory(bool create, std::string* error);
// The journal file of a volume: the image's real path escaped, a short hash
// of it and the volume's byte offset.
std::string fileName(const std::string& realPath, uint64_t offset);

// ---- Records ------------------------------------------------------------

enum RecordType : uint8_t { kSession = 1, kOperation = 2, kWrite = 3, kEnd = 4 };
enum OperationKind : uint8_t { kEdit = 0, kUndo = 1, kRedo = 2 };
constexpr uint32_t kMagic = 0x524A5654;  // "TVJR"
constexpr size_t kHeaderBytes = 12;      // magic, type, 3 zero bytes, payload length

struct SessionInfo {
    uint64_t time = 0;
    uint64_t imageSize = 0;
    uint64_t offset = 0;      // the volume's byte offset in the image
    uint32_t sectorSize = 512;
    uint64_t bootHash = 0;    // sectorHash of the volume's sector 0 at open
    std::string version;      // torv's
    std::string path;         // the image's real path
    uint64_t fileOffset = 0;  // of its record in the journal
};

struct WriteRecord {
    uint64_t operation = 0;
    uint64_t sequence = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    std::vector<uint64_t> newHashes;  // one per sector
    uint64_t oldOffset = 0;           // file offset of the old bytes
};

struct OperationRecord {
    uint64_t number = 0;
    uint64_t time = 0;
    uint8_t kind = kEdit;
    uint64_t target = 0;  // undo: the operation undone; redo: the undo redone
    std::string label;    // UTF-8
    size_t session = 0;   // index into Contents::sessions
    bool ended = false;   // its end record is there: every write was applied
    std::vector<WriteRecord> writes;
    uint32_t sectorsWritten() const;
};

struct Contents {
    std::vector<SessionInfo> sessions;
    std::vector<OperationRecord> operations;
    uint64_t validEnd = 0;     // where the last whole record ends
    bool torn = false;         // a record cut short at the end (ignored)
    bool damaged = false;      // a record that fails its check before the end
    uint64_t damageOffset = 0;
    uint64_t nextSequence = 1;
};

// Reads a journal file. False when it cannot be read; a damaged journal
// reads true with damaged set and what came before the damage.
bool load(int fd, Contents& out, std::string* error);
// The old bytes of a write record (count * sectorSize bytes).
bool readOld(int fd, const WriteRecord& w, uint32_t sectorSize, std::vector<uint8_t>& out);

// ---- The journal of an open drive ---------------------------------------

struct Device {
    void* context = nullptr;
    // Whole sectors of the volume, past any journal; false on failure.
    bool (*read)(void* context, uint32_t first, uint32_t count, uint8_t* out) = nullptr;
    bool (*write)(void* context, uint32_t first, uint32_t count, const uint8_t* in) = nullptr;
};

struct Journal;

struct OpenRequest {
    std::string realPath;
    uint64_t imageSize = 0;
    uint64_t offset = 0;
    uint32_t sectorSize = 512;
    Device device;
};
// Opens (creating) the journal of a volume, locks it, checks that it is the
// volume's (a torn end is cut off, a damaged one refused), drops old
// sessions past the limit and appends the session header, flushed. nullptr
// with the reason in *error when any of it fails; *notice (when given)
// tells of a journal set aside.
Journal* open(const OpenRequest& request, std::string* error, std::string* notice = nullptr);
// Ends an open operation (applying its writes) and closes the journal.
void close(Journal* j);
// The journal's file path.
const std::string& path(const Journal* j);

// Starts an operation; its records are written with the first write.
// kind and target mark an undo or redo. Without begin, each write is an
// operation of its own.
void begin(Journal* j, const std::string& label, uint8_t kind = kEdit, uint64_t target = 0);
// Ends the operation: flushes the journal and applies what is held. False
// when a write of it failed or cannot be applied.
bool end(Journal* j);
bool inOperation(const Journal* j);
// Flushes the journal and applies what the operation holds so far; it goes
// on. False when that fails (the operation has then failed).
bool flush(Journal* j);
// A write of count sectors: 0, or -1 when it cannot be journaled (the
// operation has then failed and nothing of it stays on the image).
int write(Journal* j, uint32_t first, uint32_t count, const uint8_t* in);
// Puts the held writes over sectors just read from the device.
void patch(const Journal* j, uint32_t first, uint32_t count, uint8_t* out);
// True when a held write falls in first .. first + count - 1.
bool holds(const Journal* j, uint32_t first, uint32_t count);
// The number of the operation last begun or written (0 before any).
uint64_t lastOperation(const Journal* j);

// Tests: the journal's flushes and the writes it applies, in order
// ("sync" and "apply FIRST COUNT"); nullptr stops it.
void setTrace(std::vector<std::string>* trace);
// Tests: the size of a step of a large operation.
void setStepBytes(size_t bytes);
// Back to the state the program starts in (the test fixture, between two
// tests): the settings of Settings{}, no trace, the step size of a start.
void resetState();

}  // namespace hostjournal

// The machine services the program runs on: the text screen and its shadow
// buffer, the keyboard, the console streams, the drives with their parameter
// blocks and absolute sector access, the environment and the command
// interpreter. Everything the editors ask of the system goes through the
// free functions below; a backend (the host's terminal and images, or the
// in-memory fake of the tests) answers them.
//
// All texts that cross this interface are code page 932 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <cstdlib>

namespace plat {

// ---- Screen -------------------------------------------------------------

struct VideoInfo {
    uint8_t mode = 3;       // current video mode, bit 7 cleared (3 = colour text)
    uint16_t columns = 80;  // text columns
    uint8_t rows = 25;      // physical rows, status line included
};

// What Backend::readKey returns while a change of the screen's size waits
// to be taken (Backend::takeResize); no key gives this word.
constexpr uint16_t kResizeWord = 0xFFFF;

// ---- Drives -------------------------------------------------------------

// Size of the drive parameter block buffer getDpb fills (DOS 4+ layout is 0x21
// bytes; the DOS 2/3 layout is one byte shorter).
constexpr size_t kDpbSize = 0x21;

// A scan over sectors seen in place (Backend::scanSectors): it gets count
// sectors from the drive's own bytes, read-only, and returns its answer.
using SectorScan = int (*)(void* context, const uint8_t* sectors, uint32_t count);

// ---- Host files -------------------------------------------------------

// Flags of Backend::hostOpen.
enum HostOpenFlags : int {
    kOpenRead = 1,
    kOpenWrite = 2,
    kOpenCreate = 4,    // create when missing
    kOpenTruncate = 8,  // empty an existing file
    kOpenAppend = 16,   // every write goes to the end
    kOpenExclusive = 32 // fail when the file exists (with kOpenCreate)
};

// What Backend::startupNotice reports.
enum StartupNotice : int {
    kNoNotice = 0,
    kJournalReadOnly = 1,  // a drive's journal cannot be written: it was opened read-only
};

// ---- The backend --------------------------------------------------------

class Backend {
public:
    virtual ~Backend() = default;

    // Screen.
    virtual VideoInfo videoInfo() = 0;
    // Shadow buffer: columns x rows cells, low byte the character, high byte
    // the attribute. Valid from the first call until the program ends.
    virtual uint16_t* cells() = 0;
    // Makes count cells starting at cell index first visible.
    virtual void refresh(size_t first, size_t count) = 0;
    // Cursor shape as the BIOS takes it: 0x0607 underline, 0x2000 off.
    virtual void setCursorShape(uint16_t shape) = 0;
    // 16 palette registers and the overscan register.
    virtual void getPalette(uint8_t regs[17]) = 0;
    virtual void setPalette(const uint8_t regs[17]) = 0;
    // A change of the screen's size (the terminal window was resized) waits
    // until the program takes it: meanwhile keyAvailable is true and readKey
    // returns kResizeWord without taking a key. takeResize applies it and
    // returns true once per change: from then on videoInfo and cells give
    // the new size, the buffer blank, and the next refresh shows all of it.
    virtual bool takeResize() { return false; }

    // Console streams (what DOS would write to the standard output and error
    // handles). The console driver's ESC "[2J" clears the screen; 0x07 beeps.
    virtual void writeOut(const char* bytes, size_t n) = 0;
    virtual void writeErr(const char* bytes, size_t n) = 0;

    // Keyboard, as the BIOS keyboard service gives it.
    virtual bool keyAvailable() = 0;   // a key is waiting (never blocks)
    virtual uint16_t readKey() = 0;    // waits; scan code high, character low
    // Drops what is left of the keystroke just read (the trail byte of a
    // double-byte character that arrived as one keystroke). Later keystrokes
    // stay queued.
    virtual void dropRestOfKeystroke() = 0;
    virtual uint8_t shiftState() = 0;  // bit0 right Shift, bit1 left Shift, bit2 Ctrl, bit3 Alt

    // DOS.
    virtual int dosMajorVersion() = 0;
    virtual const char* getEnv(const char* name) = 0;  // nullptr when unset
    virtual int currentDrive() = 0;                      // 0 = A:

    // Drives. getDpb fills the drive parameter block of a drive (0 = A:) in
    // the layout of the DOS version dosMajorVersion reports and returns true,
    // or returns false for an invalid drive or a disk DOS cannot serve.
    virtual bool getDpb(int drive, uint8_t dpb[kDpbSize]) = 0;
    // Reads or writes count logical sectors; 0 on success, -1 on failure.
    virtual int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) = 0;
    virtual int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) = 0;
    // Bytes per sector of a mounted drive, 0 when the drive is not mounted.
    virtual uint16_t sectorSize(int drive) = 0;
    // Where a drive's volume lives on the host: the image file's or block
    // device's path (code page 932, at most size - 1 bytes and a zero) and
    // the volume's byte offset in it. False for a drive without such a path
    // (not mounted, held in memory, or a path that does not fit).
    virtual bool driveSource(int drive, char* path, size_t size, uint64_t* offset) {
        (void)drive, (void)path, (void)size, (void)offset;
        return false;
    }
    virtual void diskReset() = 0;
    // Reads count logical sectors from the medium itself, past every cache
    // (the surface check's reads): a block device with direct I/O. Where
    // there is no such medium (an image file, memory) it reads as
    // readSectors. A null buffer reads the sectors and drops them (the
    // check needs only whether they read). 0 on success, -1 on failure.
    virtual int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer) {
        if (buffer) return readSectors(drive, first, count, buffer);
        std::vector<uint8_t> dropped(static_cast<size_t>(count) * (sectorSize(drive) ? sectorSize(drive) : 512));
        return readSectors(drive, first, count, dropped.data());
    }
    // Runs scan over count logical sectors from first where the drive can
    // show them without a copy (the host maps image files), with what
    // readSectors would give, the program's own writes included, and stores
    // its answer in *result. False when it cannot for these sectors (no such
    // view, a sector that fails, the image shrank or failed under the view
    // while scan ran: an answer is then dropped); the caller reads them.
    virtual bool scanSectors(int drive, uint32_t first, uint16_t count, SectorScan scan, void* context,
                             int* result) {
        (void)drive, (void)first, (void)count, (void)scan, (void)context, (void)result;
        return false;
    }

    // Operations: the writes between beginOperation and endOperation are one
    // user action (one Write, one Delete, one Copy), which the host's
    // journal records under label (code page 932, like "FAT editor: Write").
    // Pairs may nest; the outermost counts. endOperation is false when a
    // write of the action failed or could not be applied.
    virtual void beginOperation(const char* label) { (void)label; }
    virtual bool endOperation() { return true; }
    // What the program is to tell in a box when it starts (StartupNotice).
    virtual int startupNotice() { return 0; }

    // Loader link. The area the parent process handed over when it is this
    // program's loader (the counterpart of the parent's program segment
    // prefix), nullptr otherwise; size is its byte count.
    virtual uint8_t* parentArea(size_t* size) = 0;
    // Runs the command interpreter with a command tail as DOS would ("/C cmd"
    // or empty for an interactive shell) and waits for it. Returns -1 when it
    // cannot be started.
    virtual int runInterpreter(const char* tail) = 0;
    // Ends the program. Does not return.
    [[noreturn]] virtual void exitProgram(int status) = 0;

    // Host files (paths that do not name a mounted drive). Paths arrive in
    // UTF-8 with '/' between their parts (files.cpp converts what the editors
    // give); relative ones are taken from the working directory. Handles are
    // the backend's own; -1 on failure. open flags: HostOpenFlags above; a
    // write open of a read-only file fails.
    virtual int hostOpen(const char* path, int flags) = 0;
    virtual long hostRead(int handle, void* buffer, size_t n) = 0;
    virtual long hostWrite(int handle, const void* buffer, size_t n) = 0;
    virtual long hostSeek(int handle, long offset, int whence) = 0;  // new position or -1
    virtual int hostClose(int handle) = 0;
    virtual int hostSetTime(int handle, uint16_t date, uint16_t time) = 0;
    virtual int hostSetAttributes(const char* path, uint8_t attributes) = 0;
    // Removes a file (DOS function 41h). 0 or -1.
    virtual int hostRemove(const char* path) = 0;
    // True when the host path (links followed) names an image or block
    // device that is mounted as a drive, its whole disk or one of its
    // partitions: writing a file there would write over a drive.
    virtual bool hostPathIsMounted(const char* path) {
        (void)path;
        return false;
    }
    // Makes a directory (DOS function 39h); an existing one counts as made.
    // 0 or -1. The default makes none.
    virtual int hostMakeDirectory(const char*) { return -1; }

    // The directory holding the running program's executable, without a
    // trailing separator; "" when it cannot be found. The default asks the
    // host system (src/platform/program_path.cpp).
    virtual const char* programDirectory();
    // A directory for host copies that host programs are to read, private to
    // the user ("<TMPDIR or /tmp>/torv-<user>-<session>", the session being
    // the loader's when there is one, else this run's). create: make it when
    // missing. "" when it is not there or not private. The default asks the
    // host system (src/platform/scratch.cpp).
    virtual const char* scratchDirectory(bool create);
    // Removes the scratch directory with the files in it.
    virtual void removeScratchDirectory();
};

// Installs the backend every call below goes to. The caller keeps it alive.
void install(Backend* backend);

namespace detail {
// The installed backend; read inline, since the forwarders below run once
// or more per sector of a long search.
inline Backend* current = nullptr;
}  // namespace detail

inline Backend* installed() { return detail::current; }

// ---- Forwarders (the interface the rest of the program calls) ----------

inline Backend& be() { return *installed(); }

inline VideoInfo videoInfo() { return be().videoInfo(); }
inline uint16_t* cells() { return be().cells(); }
inline void refresh(size_t first, size_t count) { be().refresh(first, count); }
inline void setCursorShape(uint16_t shape) { be().setCursorShape(shape); }
inline void getPalette(uint8_t regs[17]) { be().getPalette(regs); }
inline void setPalette(const uint8_t regs[17]) { be().setPalette(regs); }
inline bool takeResize() { return be().takeResize(); }
inline void writeOut(const char* bytes, size_t n) { be().writeOut(bytes, n); }
inline void writeErr(const char* bytes, size_t n) { be().writeErr(bytes, n); }
inline bool keyAvailable() { return be().keyAvailable(); }
inline uint16_t readKey() { return be().readKey(); }
inline void dropRestOfKeystroke() { be().dropRestOfKeystroke(); }
inline uint8_t shiftState() { return be().shiftState(); }
inline int dosMajorVersion() { return be().dosMajorVersion(); }
inline const char* getEnv(const char* name) { return be().getEnv(name); }
inline int currentDrive() { return be().currentDrive(); }
inline bool getDpb(int drive, uint8_t dpb[kDpbSize]) { return be().getDpb(drive, dpb); }
inline int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) {
    return be().readSectors(drive, first, count, buffer);
}
inline int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) {
    return be().writeSectors(drive, first, count, buffer);
}
inline uint16_t sectorSize(int drive) { return be().sectorSize(drive); }
inline bool driveSource(int drive, char* path, size_t size, uint64_t* offset) {
    return be().driveSource(drive, path, size, offset);
}
inline bool scanSectors(int drive, uint32_t first, uint16_t count, SectorScan scan, void* context, int* result) {
    return be().scanSectors(drive, first, count, scan, context, result);
}
inline void diskReset() { be().diskReset(); }
inline int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer) {
    return be().readSectorsFromMedium(drive, first, count, buffer);
}
inline void beginOperation(const char* label) { be().beginOperation(label); }
inline bool endOperation() { return be().endOperation(); }
inline int startupNotice() { return be().startupNotice(); }
// An operation for the rest of a scope.
struct Operation {
    explicit Operation(const char* label) { beginOperation(label); }
    ~Operation() { endOperation(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
};
inline uint8_t* parentArea(size_t* size) { return be().parentArea(size); }
inline int runInterpreter(const char* tail) { return be().runInterpreter(tail); }
[[noreturn]] inline void exitProgram(int status) {
    be().exitProgram(status);
    std::abort();  // a backend's exitProgram never returns
}
inline const char* programDirectory() { return be().programDirectory(); }
inline const char* scratchDirectory(bool create) { return be().scratchDirectory(create); }
inline void removeScratchDirectory() { be().removeScratchDirectory(); }

}  // namespace plat

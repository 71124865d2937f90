// In-memory machine for the tests: a screen whose cells can be read back,
// a scripted keyboard with shift states, memory drives with injectable
// faults, an environment, a loader area and host files in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dpb.h"
#include "platform/platform.h"

namespace plat {

// Thrown by FakePlatform::exitProgram so a test can see the exit status.
struct FakeExit {
    int status;
};
// Thrown when the program waits for a key and the script has none left.
struct FakeKeysExhausted {};

struct FakeKey {
    uint16_t word;      // scan code high, character low
    uint8_t shift = 0;  // shift state while this key is at the head of the queue
    // Further bytes of the same keystroke (a double-byte character typed as
    // one keystroke): readKey returns them one by one unless dropped.
    bool continuesKeystroke = false;
    // A change of the screen's size to columns x rows instead of a key
    // (pushResize): the backend reports it when it reaches the head.
    bool resize = false;
    uint16_t columns = 0;
    uint8_t rows = 0;
};

struct FakeDrive {
    std::vector<uint8_t> data;  // the volume, sector 0 first
    uint16_t bytesPerSector = 512;
    bool valid = true;          // false: getDpb fails (DOS calls the drive invalid)
    bool readOnly = false;      // every write fails
    std::set<uint32_t> badSectors;  // reads and writes of these sectors fail
    // scanSectors shows the sectors in place (as the host does for image
    // files), except runs holding a bad sector or running past the data.
    bool viewInPlace = false;
    long scans = 0;  // runs scanned in place
    // The drive parameter block in DOS 4+ layout; built from the boot sector
    // by FakePlatform::addDrive unless a test sets it itself.
    std::vector<uint8_t> dpb;
    long reads = 0, writes = 0;  // sector transfers counted
};

class FakePlatform : public Backend {
public:
    FakePlatform(uint16_t columns = 80, uint8_t rows = 25, uint8_t mode = 3);

    // ---- Test controls ----
    VideoInfo video;
    std::vector<uint16_t> screen;  // the shadow buffer
    std::vector<uint16_t> shown;   // cells as last made visible by refresh
    long refreshCalls = 0;
    uint16_t cursorShape = 0x0607;
    uint8_t palette[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                           0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
    std::string out, err;  // what went to the standard output and error streams

    std::deque<FakeKey> keys;
    uint8_t heldShift = 0;      // shift state when the queue is empty
    bool useHeadShift = true;   // report the head key's shift state while one waits
    long keyPolls = 0;          // keyAvailable calls
    // Called when the program polls with an empty queue or waits for a key
    // and none is left: a test can feed keys from here (return true when it
    // added some). When it adds none, a waiting read throws FakeKeysExhausted.
    bool (*onEmpty)(FakePlatform&) = nullptr;

    int dosVersion = 5;
    int curDrive = 0;
    std::map<std::string, std::string> env;
    std::vector<FakeDrive> drives;  // index = drive number
    // What driveSource reports per drive: the image's path and the volume's offset.
    std::map<int, std::pair<std::string, uint64_t>> sources;
    long diskResets = 0;

    // The operations begun (outermost pairs): the label and the sector
    // writes made inside it; writes outside any are not listed.
    struct FakeOperation {
        std::string label;
        long writes = 0;
        bool ended = false;
    };
    std::vector<FakeOperation> operations;
    int operationDepth = 0;
    int notice = 0;  // what startupNotice reports

    std::vector<uint8_t> loaderArea;  // empty: no loader
    std::vector<std::string> interpreterRuns;  // tails passed to runInterpreter
    int interpreterResult = 0;

    // Host files in memory, by path as given.
    struct MemFile {
        std::vector<uint8_t> data;
        uint16_t date = 0, time = 0;
        uint8_t attributes = 0;
    };
    std::map<std::string, MemFile> files;
    // Host paths (as hostOpen gets them) that name a mounted image.
    std::set<std::string> mountedHostPaths;
    std::map<std::string, MemFile> filesAtLastRun;  // files as runInterpreter found them

    std::string programDir;  // what programDirectory reports ("" = unknown)
    // The scratch directory: its path and whether it is there; host files
    // under it go with it.
    std::string scratchDir = "/tmp/torv-scratch";
    bool scratchMade = false;

    // ---- Helpers for tests ----
    void pushKey(uint16_t word, uint8_t shift = 0);
    void pushChar(uint8_t ch, uint8_t shift = 0);  // a plain character key
    void pushText(const std::string& cp932Bytes);   // each byte one key; lead+trail as one keystroke
    // The window's size changes to columns x rows between the keys queued
    // before and after.
    void pushResize(uint16_t columns, uint8_t rows);
    long resizesTaken = 0;
    uint8_t charAt(int x, int y) const;
    uint8_t attrAt(int x, int y) const;
    std::string textAt(int x, int y, int n) const;  // n character bytes
    // Adds a drive holding the given volume image; returns its number.
    int addDrive(std::vector<uint8_t> image, uint16_t bytesPerSector = 0);

    // ---- Backend ----
    VideoInfo videoInfo() override;
    uint16_t* cells() override;
    void refresh(size_t first, size_t count) override;
    void setCursorShape(uint16_t shape) override;
    void getPalette(uint8_t regs[17]) override;
    void setPalette(const uint8_t regs[17]) override;
    bool takeResize() override;
    void writeOut(const char* bytes, size_t n) override;
    void writeErr(const char* bytes, size_t n) override;
    bool keyAvailable() override;
    uint16_t readKey() override;
    void dropRestOfKeystroke() override;
    uint8_t shiftState() override;
    int dosMajorVersion() override;
    const char* getEnv(const char* name) override;
    int currentDrive() override;
    bool getDpb(int drive, uint8_t dpb[kDpbSize]) override;
    int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) override;
    int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) override;
    uint16_t sectorSize(int drive) override;
    bool driveSource(int drive, char* path, size_t size, uint64_t* offset) override;
    void beginOperation(const char* label) override;
    bool endOperation() override;
    int startupNotice() override { return notice; }
    void diskReset() override;
    bool scanSectors(int drive, uint32_t first, uint16_t count, SectorScan scan, void* context,
                     int* result) override;
    uint8_t* parentArea(size_t* size) override;
    int runInterpreter(const char* tail) override;
    [[noreturn]] void exitProgram(int status) override;
    int hostOpen(const char* path, int flags) override;
    long hostRead(int handle, void* buffer, size_t n) override;
    long hostWrite(int handle, const void* buffer, size_t n) override;
    long hostSeek(int handle, long offset, int whence) override;
    int hostClose(int handle) override;
    int hostSetTime(int handle, uint16_t date, uint16_t time) override;
    int hostSetAttributes(const char* path, uint8_t attributes) override;
    int hostRemove(const char* path) override;
    bool hostPathIsMounted(const char* path) override { return mountedHostPaths.count(path) != 0; }
    int hostMakeDirectory(const char* path) override;
    std::set<std::string> directories;  // made by hostMakeDirectory
    const char* programDirectory() override;
    const char* scratchDirectory(bool create) override;
    void removeScratchDirectory() override;

private:
    struct Open {
        std::string path;
        long pos = 0;
        int flags = 0;
    };
    std::map<int, Open> open_;
    int nextHandle_ = 3;
    bool inKeystroke_ = false;
};

// Installs a FakePlatform for the lifetime of the object (tests).
struct FakeScope {
    FakePlatform fake;
    Backend* previous;
    explicit FakeScope(uint16_t columns = 80, uint8_t rows = 25, uint8_t mode = 3)
        : fake(columns, rows, mode), previous(installed()) {
        install(&fake);
    }
    ~FakeScope() { install(previous); }
    FakeScope(const FakeScope&) = delete;
    FakeScope& operator=(const FakeScope&) = delete;
};

}  // namespace plat

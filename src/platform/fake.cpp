/*
 * Keeps a whole machine in memory: a cell screen, a key queue, sector drives and host files are
 * containers that a caller fills beforehand and inspects afterwards. Drawing goes into the buffer
 * from cells() and reaches the second buffer, shown, only through refresh. Keys and resizes share
 * one queue, so they take effect in the order they were pushed. Drives serve sectors out of byte
 * images, with a parameter block built when the drive is added. Host handles hold a path and a
 * position, while the bytes stay in the file map, so handles on one path see each other's writes.
 */
#include "platform/fake.h"

#include <algorithm>
#include <cstring>

#include "platform/cp932.h"

namespace plat {

FakePlatform::FakePlatform(uint16_t columns, uint8_t rows, uint8_t mode) {
    video.mode = mode;
    video.columns = columns;
    video.rows = rows;
    // A cell holds the character in its low byte and the attribute in its high byte, so 0x0720 is
    // a space with attribute 0x07.
    screen.assign(static_cast<size_t>(columns) * rows, 0x0720);
    shown = screen;
}

void FakePlatform::pushKey(uint16_t word, uint8_t shift) { keys.push_back({word, shift, false}); }

void FakePlatform::pushChar(uint8_t ch, uint8_t shift) { keys.push_back({ch, shift, false}); }

// Queues one key per byte. The trail byte of a double-byte character is flagged as continuing the
// keystroke, so dropRestOfKeystroke can discard it with its lead: 0x82 0xA0 0x41 gives three keys,
// the second flagged. A lead byte that ends the text is queued alone as an ordinary key.
void FakePlatform::pushText(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        keys.push_back({b, 0, false});
        if (cp932::isLeadByte(b) && i + 1 < bytes.size()) {
            keys.push_back({static_cast<uint8_t>(bytes[++i]), 0, true});
        }
    }
}

void FakePlatform::pushResize(uint16_t columns, uint8_t rows) {
    FakeKey k{kResizeWord, 0, false};
    k.resize = true;
    k.columns = columns;
    k.rows = rows;
    keys.push_back(k);
}

// Applies a resize only when it is at the head of the queue; keys pushed before it must be read
// first. The cell buffer is rebuilt, so a pointer obtained earlier from cells() must be fetched
// again.
bool FakePlatform::takeResize() {
    if (keys.empty() || !keys.front().resize) return false;
    const FakeKey k = keys.front();
    keys.pop_front();
    video.columns = k.columns;
    video.rows = k.rows;
    screen.assign(static_cast<size_t>(k.columns) * k.rows, 0x0720);
    // Zero differs from the blank 0x0720, so cells not refreshed since the resize can be told
    // apart in shown.
    shown.assign(screen.size(), 0);
    ++resizesTaken;
    return true;
}

// Cells are stored row by row: with 80 columns, x=5, y=2 is index 165. An index outside the buffer
// throws, but an x beyond the width lands in a following row.
uint8_t FakePlatform::charAt(int x, int y) const {
    return static_cast<uint8_t>(screen.at(static_cast<size_t>(y) * video.columns + x) & 0xFF);
}

uint8_t FakePlatform::attrAt(int x, int y) const {
    return static_cast<uint8_t>(screen.at(static_cast<size_t>(y) * video.columns + x) >> 8);
}

std::string FakePlatform::textAt(int x, int y, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(charAt(x + i, y));
    return s;
}

int FakePlatform::addDrive(std::vector<uint8_t> image, uint16_t bytesPerSector) {
    FakeDrive d;
    // A size of 0 means take it from the boot sector, stored low byte first at offset 11: 0x00
    // 0x02 gives 512. An image too short for the field, or a zero there, falls back to 512.
    if (bytesPerSector == 0 && image.size() >= 13) bytesPerSector = static_cast<uint16_t>(image[11] | image[12] << 8);
    if (bytesPerSector == 0) bytesPerSector = 512;
    d.bytesPerSector = bytesPerSector;
    d.data = std::move(image);
    d.dpb.assign(kDpbSize, 0);
    int number = static_cast<int>(drives.size());
    // An image that yields no parameter block still gets a drive number; getDpb then fails for it
    // while its sectors stay readable.
    d.valid = dpbFromBootSector(d.data.data(), d.data.size(), number, d.dpb.data());
    drives.push_back(std::move(d));
    return number;
}

VideoInfo FakePlatform::videoInfo() { return video; }

uint16_t* FakePlatform::cells() { return screen.data(); }

void FakePlatform::refresh(size_t first, size_t count) {
    ++refreshCalls;
    if (first >= screen.size()) return;
    // The check above keeps this subtraction from wrapping. With 2000 cells, first 1990 and count
    // 50 copy 10 cells.
    count = std::min(count, screen.size() - first);
    std::copy_n(screen.begin() + static_cast<long>(first), count, shown.begin() + static_cast<long>(first));
}

void FakePlatform::setCursorShape(uint16_t shape) { cursorShape = shape; }

void FakePlatform::getPalette(uint8_t regs[17]) { std::memcpy(regs, palette, 17); }

void FakePlatform::setPalette(const uint8_t regs[17]) { std::memcpy(palette, regs, 17); }

void FakePlatform::writeOut(const char* bytes, size_t n) { out.append(bytes, n); }

void FakePlatform::writeErr(const char* bytes, size_t n) { err.append(bytes, n); }

bool FakePlatform::keyAvailable() {
    ++keyPolls;
    // The callback may push keys; its result is ignored here because the queue itself is tested
    // next.
    if (keys.empty() && onEmpty) onEmpty(*this);
    return !keys.empty();
}

uint16_t FakePlatform::readKey() {
    // Throws instead of waiting when the queue is empty and the callback either returns false or
    // adds nothing, so a reader without input ends rather than hangs.
    if (keys.empty() && !(onEmpty && onEmpty(*this) && !keys.empty())) throw FakeKeysExhausted{};
    FakeKey k = keys.front();
    if (k.resize) return kResizeWord;  // stays until takeResize takes it
    keys.pop_front();
    inKeystroke_ = true;
    return k.word;
}

void FakePlatform::dropRestOfKeystroke() {
    while (!keys.empty() && keys.front().continuesKeystroke) keys.pop_front();
}

uint8_t FakePlatform::shiftState() {
    // Reports the shift state stored with the next unread key. A resize carries none, so the held
    // state answers for it.
    if (useHeadShift && !keys.empty() && !keys.front().resize) return keys.front().shift;
    return heldShift;
}

int FakePlatform::dosMajorVersion() { return dosVersion; }

const char* FakePlatform::getEnv(const char* name) {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

int FakePlatform::currentDrive() { return curDrive; }

bool FakePlatform::driveSource(int drive, char* path, size_t size, uint64_t* offset) {
    auto it = sources.find(drive);
    // The extra byte is for the terminating NUL; a path that does not fit fails with the caller's
    // buffer untouched.
    if (it == sources.end() || it->second.first.size() + 1 > size) return false;
    std::memcpy(path, it->second.first.c_str(), it->second.first.size() + 1);
    *offset = it->second.second;
    return true;
}

bool FakePlatform::getDpb(int drive, uint8_t dpb[kDpbSize]) {
    if (drive < 0 || drive >= static_cast<int>(drives.size()) || !drives[drive].valid) return false;
    const auto& d = drives[drive];
    // Blocks are stored in the DOS 4 layout and converted on the way out for an older dosVersion.
    if (dosVersion >= 4) {
        std::memcpy(dpb, d.dpb.data(), kDpbSize);
    } else {
        dpbToDos3Layout(d.dpb.data(), dpb);
    }
    return true;
}

int FakePlatform::readSectors(int drive, uint32_t first, uint16_t count, void* buffer) {
    if (drive < 0 || drive >= static_cast<int>(drives.size())) return -1;
    auto& d = drives[drive];
    // Counted before the checks, so failed reads are included.
    d.reads += count;
    size_t bps = d.bytesPerSector;
    for (uint32_t s = first; s < first + count; ++s) {
        if (d.badSectors.count(s)) return -1;
        // A sector must lie wholly inside the image: with 1000 bytes and 512-byte sectors, sector
        // 0 ends at 512 and passes, sector 1 ends at 1024 and fails. Nothing is copied unless the
        // whole range passes.
        if ((static_cast<uint64_t>(s) + 1) * bps > d.data.size()) return -1;
    }
    std::memcpy(buffer, d.data.data() + static_cast<size_t>(first) * bps, count * bps);
    return 0;
}

bool FakePlatform::scanSectors(int drive, uint32_t first, uint16_t count, SectorScan scan, void* context,
                               int* result) {
    if (drive < 0 || drive >= static_cast<int>(drives.size())) return false;
    auto& d = drives[drive];
    if (!d.viewInPlace) return false;
    const uint64_t end = static_cast<uint64_t>(first) + count;
    if (end * d.bytesPerSector > d.data.size()) return false;
    // Finds the first bad sector at or after the start. For first 10 and count 4, end is 14: a bad
    // sector 13 refuses the scan, a bad sector 14 does not.
    if (d.badSectors.lower_bound(first) != d.badSectors.end() && *d.badSectors.lower_bound(first) < end) return false;
    ++d.scans;
    *result = scan(context, d.data.data() + static_cast<size_t>(first) * d.bytesPerSector, count);
    return true;
}

int FakePlatform::writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) {
    if (drive < 0 || drive >= static_cast<int>(drives.size())) return -1;
    auto& d = drives[drive];
    if (d.readOnly) return -1;
    d.writes += count;
    // Sectors written inside an operation are also charged to the latest record, including
    // attempts that fail below.
    if (operationDepth > 0 && !operations.empty()) operations.back().writes += count;
    size_t bps = d.bytesPerSector;
    for (uint32_t s = first; s < first + count; ++s) {
        if (d.badSectors.count(s)) return -1;
        if ((static_cast<uint64_t>(s) + 1) * bps > d.data.size()) return -1;
    }
    std::memcpy(d.data.data() + static_cast<size_t>(first) * bps, buffer, count * bps);
    return 0;
}

void FakePlatform::beginOperation(const char* label) {
    // Only the outermost call adds a record; nested operations count their writes into it.
    if (operationDepth++ == 0) operations.push_back({label ? label : "", 0, false});
}

bool FakePlatform::endOperation() {
    if (operationDepth > 0 && --operationDepth == 0 && !operations.empty()) operations.back().ended = true;
    return true;
}

uint16_t FakePlatform::sectorSize(int drive) {
    if (drive < 0 || drive >= static_cast<int>(drives.size())) return 0;
    return drives[drive].bytesPerSector;
}

void FakePlatform::diskReset() { ++diskResets; }

uint8_t* FakePlatform::parentArea(size_t* size) {
    if (loaderArea.empty()) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = loaderArea.size();
    return loaderArea.data();
}

int FakePlatform::runInterpreter(const char* tail) {
    interpreterRuns.emplace_back(tail);
    // A snapshot, so the files present at this run can still be examined after they are changed or
    // removed.
    filesAtLastRun = files;
    return interpreterResult;
}

// Control leaves by exception, so the caller can catch the status and carry on.
void FakePlatform::exitProgram(int status) { throw FakeExit{status}; }

const char* FakePlatform::programDirectory() { return programDir.c_str(); }

const char* FakePlatform::scratchDirectory(bool create) {
    if (create) scratchMade = true;
    return scratchMade ? scratchDir.c_str() : "";
}

void FakePlatform::removeScratchDirectory() {
    // The slash keeps siblings out of the match: for a directory "a", "a/x" is removed and "ab"
    // stays.
    const std::string prefix = scratchDir + "/";
    for (auto it = files.begin(); it != files.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? files.erase(it) : std::next(it);
    scratchMade = false;
}

int FakePlatform::hostOpen(const char* path, int flags) {
    auto it = files.find(path);
    if (it == files.end()) {
        if (!(flags & kOpenCreate)) return -1;
        it = files.emplace(path, MemFile{}).first;
    } else if ((flags & kOpenCreate) && (flags & kOpenExclusive)) {
        return -1;
    } else if ((flags & kOpenWrite) && (it->second.attributes & 0x01)) {
        return -1;
    }
    // Comes after the refusals above, so an open that fails never empties the file.
    if (flags & kOpenTruncate) it->second.data.clear();
    int h = nextHandle_++;
    open_[h] = Open{path, 0, flags};
    return h;
}

long FakePlatform::hostRead(int handle, void* buffer, size_t n) {
    auto it = open_.find(handle);
    if (it == open_.end() || !(it->second.flags & kOpenRead)) return -1;
    auto& data = files[it->second.path].data;
    long pos = it->second.pos;
    if (pos >= static_cast<long>(data.size())) return 0;
    size_t k = std::min(n, data.size() - static_cast<size_t>(pos));
    std::memcpy(buffer, data.data() + pos, k);
    it->second.pos += static_cast<long>(k);
    return static_cast<long>(k);
}

long FakePlatform::hostWrite(int handle, const void* buffer, size_t n) {
    auto it = open_.find(handle);
    if (it == open_.end() || !(it->second.flags & kOpenWrite)) return -1;
    auto& data = files[it->second.path].data;
    // Append moves to the current end before every write, whatever the handle's position was.
    if (it->second.flags & kOpenAppend) it->second.pos = static_cast<long>(data.size());
    size_t end = static_cast<size_t>(it->second.pos) + n;
    // Writing beyond the end fills the gap with zeros: a 10-byte file written with 5 bytes at
    // position 20 becomes 25 bytes long.
    if (data.size() < end) data.resize(end);
    std::memcpy(data.data() + it->second.pos, buffer, n);
    it->second.pos = static_cast<long>(end);
    return static_cast<long>(n);
}

long FakePlatform::hostSeek(int handle, long offset, int whence) {
    auto it = open_.find(handle);
    if (it == open_.end()) return -1;
    // Any whence other than 0 or 1 counts from the end. A result before the start is refused and
    // leaves the position alone; one past the end is accepted.
    long base = whence == 0 ? 0 : whence == 1 ? it->second.pos : static_cast<long>(files[it->second.path].data.size());
    if (base + offset < 0) return -1;
    it->second.pos = base + offset;
    return it->second.pos;
}

int FakePlatform::hostClose(int handle) { return open_.erase(handle) ? 0 : -1; }

int FakePlatform::hostSetTime(int handle, uint16_t date, uint16_t time) {
    auto it = open_.find(handle);
    if (it == open_.end()) return -1;
    auto& f = files[it->second.path];
    f.date = date;
    f.time = time;
    return 0;
}

int FakePlatform::hostRemove(const char* path) { return files.erase(path) ? 0 : -1; }

int FakePlatform::hostMakeDirectory(const char* path) {
    directories.insert(path);
    return 0;
}

int FakePlatform::hostSetAttributes(const char* path, uint8_t attributes) {
    auto it = files.find(path);
    if (it == files.end()) return -1;
    // Replaces the whole byte. Bit 0x01 makes later opens for writing fail, while handles already
    // open keep working.
    it->second.attributes = attributes;
    return 0;
}

}  // namespace plat

#include "platform/dosfs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

#include "format/fatfmt.h"
#include "platform/aligned.h"
#include "platform/cp932.h"
#include "platform/dpb.h"
#include "platform/platform.h"

namespace plat::dosfs {

using fatfmt::Cluster;
using fatfmt::recordCluster;

// The current local time as DOS keeps it in a record.
void nowDateTime(uint16_t& date, uint16_t& time) {
    std::time_t t = std::time(nullptr);
    const std::tm* tm = std::localtime(&t);
    if (!tm || tm->tm_year < 80) {
        date = (1 << 5) | 1;  // 1980-01-01
        time = 0;
        return;
    }
    date = fatfmt::encodeDate(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
    time = fatfmt::encodeTime(tm->tm_hour, tm->tm_min, tm->tm_sec);
}

namespace {

using fatfmt::le16;
using fatfmt::le32;
using fatfmt::makeShortName;
using fatfmt::put16;
using fatfmt::put32;
using fatfmt::sameShortName;
namespace field = fatfmt::rec;  // offsets of the short-name record

constexpr uint8_t kReadOnly = fatfmt::attr::readOnly;
constexpr uint8_t kVolume = fatfmt::attr::volume;
constexpr uint8_t kDirectory = fatfmt::attr::directory;
constexpr uint8_t kArchive = fatfmt::attr::archive;

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// ---- The FAT of a drive, read sector by sector as it is needed ------------

struct FatCache {
    Volume v;
    plat::AlignedBuffer bytes;    // FAT copy 1
    std::vector<uint8_t> state;   // per sector: 0 not read, 1 read, 2 changed
    Cluster freeHint = 2;        // no free cluster below this one
    int users = 0;
};

std::map<int, FatCache>& caches() {
    static std::map<int, FatCache> c;
    return c;
}

bool loadSectors(FatCache& fc, uint32_t firstByte, uint32_t count) {
    uint32_t bps = fc.v.bytesPerSector;
    if (firstByte + count > fc.bytes.size()) return false;
    for (uint32_t s = firstByte / bps; s <= (firstByte + count - 1) / bps; ++s) {
        if (fc.state[s]) continue;
        if (plat::readSectors(fc.v.drive, fc.v.reservedSectors + s, 1, fc.bytes.data() + s * bps) != 0)
            return false;
        fc.state[s] = 1;
    }
    return true;
}

void markChanged(FatCache& fc, uint32_t firstByte, uint32_t count) {
    uint32_t bps = fc.v.bytesPerSector;
    for (uint32_t s = firstByte / bps; s <= (firstByte + count - 1) / bps; ++s) fc.state[s] = 2;
}

// Entry of cluster c; false when its FAT sector cannot be read.
bool getEntry(FatCache& fc, Cluster c, Cluster& value) {
    const fatfmt::FatWidth width = fc.v.width();
    const uint32_t off = fatfmt::fatEntryOffset(width, c);
    if (!loadSectors(fc, off, 2)) return false;
    value = fatfmt::getFatEntry(fc.bytes.data(), fc.bytes.size(), width, c);
    return true;
}

bool setEntry(FatCache& fc, Cluster c, Cluster value) {
    const fatfmt::FatWidth width = fc.v.width();
    const uint32_t off = fatfmt::fatEntryOffset(width, c);
    if (!loadSectors(fc, off, 2)) return false;
    fatfmt::setFatEntry(fc.bytes.data(), fc.bytes.size(), width, c, value);
    markChanged(fc, off, 2);
    if (value == 0 && c < fc.freeHint) fc.freeHint = c;
    return true;
}

Cluster endMark(const FatCache& fc) { return fatfmt::fatKind(fc.v.highestCluster, fc.v.namedWidth).endMark; }

// Writes the changed FAT sectors to every copy. 0 or -1.
int flushFat(FatCache& fc) {
    uint32_t bps = fc.v.bytesPerSector;
    for (size_t s = 0; s < fc.state.size(); ++s) {
        if (fc.state[s] != 2) continue;
        for (uint32_t k = 0; k < fc.v.fatCount; ++k) {
            uint32_t sector = fc.v.reservedSectors + k * static_cast<uint32_t>(fc.v.sectorsPerFat) + static_cast<uint32_t>(s);
            if (plat::writeSectors(fc.v.drive, sector, 1, fc.bytes.data() + s * bps) != 0) return -1;
        }
        fc.state[s] = 1;
    }
    return 0;
}

// Drops what was read, so that the next look comes from the disk (which
// the editors may have written meanwhile).
void forgetFat(FatCache& fc) {
    std::fill(fc.state.begin(), fc.state.end(), 0);
    fc.freeHint = 2;
}

bool sameGeometry(const Volume& a, const Volume& b) {
    return a.bytesPerSector == b.bytesPerSector && a.sectorsPerCluster == b.sectorsPerCluster &&
           a.reservedSectors == b.reservedSectors && a.fatCount == b.fatCount && a.rootEntries == b.rootEntries &&
           a.firstDataSector == b.firstDataSector && a.highestCluster == b.highestCluster &&
           a.sectorsPerFat == b.sectorsPerFat && a.firstDirSector == b.firstDirSector && a.width() == b.width();
}

FatCache* attachFat(int drive) {
    Volume v;
    if (!readVolume(drive, v)) return nullptr;
    FatCache& fc = caches()[drive];
    if (fc.users == 0 || !sameGeometry(fc.v, v)) {
        fc.v = v;
        fc.state.assign(v.sectorsPerFat, 0);
        if (!fc.bytes.allocate(static_cast<size_t>(v.sectorsPerFat) * v.bytesPerSector)) return nullptr;
    }
    forgetFat(fc);
    ++fc.users;
    return &fc;
}

void detachFat(int drive) {
    auto it = caches().find(drive);
    if (it == caches().end()) return;
    if (--it->second.users <= 0) caches().erase(it);
}

// The lowest free cluster, 0 when there is none or the FAT cannot be read.
Cluster findFree(FatCache& fc) {
    for (uint32_t c = fc.freeHint; c <= fc.v.highestCluster; ++c) {
        Cluster e;
        if (!getEntry(fc, c, e)) return 0;
        if (e == 0) {
            fc.freeHint = c;
            return c;
        }
    }
    fc.freeHint = fc.v.highestCluster + 1u;
    return 0;
}

// The chain from first, cut where it loops or leaves the cluster range.
// looped is set when it came back to a cluster it had passed.
bool walkChain(FatCache& fc, Cluster first, std::vector<Cluster>& chain, bool* looped) {
    chain.clear();
    if (looped) *looped = false;
    if (first < 2 || first > fc.v.highestCluster) return true;
    std::vector<bool> seen(static_cast<size_t>(fc.v.highestCluster) + 1, false);
    Cluster c = first;
    while (c >= 2 && c <= fc.v.highestCluster) {
        if (seen[c]) {
            if (looped) *looped = true;
            break;
        }
        seen[c] = true;
        chain.push_back(c);
        Cluster next;
        if (!getEntry(fc, c, next)) return false;
        c = next;
    }
    return true;
}

// ---- Directories ------------------------------------------------------------

// The sectors of a directory: the root area, or the sectors of the chain.
bool directorySectors(FatCache& fc, Cluster cluster, std::vector<uint32_t>& sectors) {
    sectors.clear();
    const Volume& v = fc.v;
    if (cluster == 0) {
        for (uint32_t s = v.firstDirSector; s < v.firstDataSector; ++s) sectors.push_back(s);
        return true;
    }
    std::vector<Cluster> chain;
    if (!walkChain(fc, cluster, chain, nullptr)) return false;
    for (Cluster c : chain)
        for (uint32_t k = 0; k < v.sectorsPerCluster; ++k) sectors.push_back(v.clusterSector(c) + k);
    return true;
}

struct RecordPlace {
    uint32_t sector;
    uint16_t offset;
};

struct Lookup {
    bool found = false;
    uint32_t sector = 0;   // where the record is (found) or the first free slot (hasFree)
    uint16_t offset = 0;
    uint8_t record[32] = {};
    bool hasFree = false;
    uint32_t freeSector = 0;
    uint16_t freeOffset = 0;
    // The long-name records right in front of the record found that carry
    // the checksum of its short name.
    std::vector<RecordPlace> longNames;
};

// Looks for a file or directory record named name in the directory. False
// on a disk error.
bool findRecord(FatCache& fc, Cluster dirCluster, const uint8_t name[11], Lookup& out) {
    std::vector<uint32_t> sectors;
    if (!directorySectors(fc, dirCluster, sectors)) return false;
    uint32_t bps = fc.v.bytesPerSector;
    plat::AlignedBuffer buf;
    if (!buf.allocate(bps)) return false;
    // The root holds rootEntries records, even when its last sector has room for more.
    uint32_t left = dirCluster == 0 ? fc.v.rootEntries : 0xFFFFFFFFu;
    std::vector<std::pair<RecordPlace, uint8_t>> longNames;  // the run of long-name records, with checksums
    for (uint32_t s : sectors) {
        if (left == 0) break;
        if (plat::readSectors(fc.v.drive, s, 1, buf.data()) != 0) return false;
        for (uint32_t off = 0; off + 32 <= bps && left > 0; off += 32, --left) {
            const uint8_t* r = buf.data() + off;
            if (r[0] == 0x00 || r[0] == 0xE5) {
                longNames.clear();
                if (!out.hasFree) {
                    out.hasFree = true;
                    out.freeSector = s;
                    out.freeOffset = static_cast<uint16_t>(off);
                }
                if (r[0] == 0x00) return true;  // the end of the directory
                continue;
            }
            uint8_t attr = r[field::attributes];
            if (fatfmt::isLongNameRecord(r)) {
                longNames.push_back({{s, static_cast<uint16_t>(off)}, r[fatfmt::lfn::checksum]});
                continue;
            }
            if (attr & kVolume) {
                longNames.clear();
                continue;
            }
            if (sameShortName(r, name)) {
                out.found = true;
                out.sector = s;
                out.offset = static_cast<uint16_t>(off);
                std::memcpy(out.record, r, 32);
                const uint8_t sum = fatfmt::shortNameChecksum(r);
                for (const auto& [place, checksum] : longNames)
                    if (checksum == sum) out.longNames.push_back(place);
                return true;
            }
            longNames.clear();
        }
    }
    return true;
}

// Finds the directory that holds the last part of the path. dirCluster 0 is
// the root. False when a part is missing, not a directory, or unreadable.
bool walkToParent(FatCache& fc, const std::vector<std::string>& parts, Cluster& dirCluster) {
    dirCluster = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        uint8_t name[11];
        if (!makeShortName(parts[i], name, false)) return false;
        Lookup l;
        if (!findRecord(fc, dirCluster, name, l) || !l.found) return false;
        if (!(l.record[field::attributes] & kDirectory)) return false;
        Cluster c = fatfmt::recordCluster(l.record);
        if (c < 2 || c > fc.v.highestCluster) return false;
        dirCluster = c;
    }
    return true;
}

// Read-modify-write of one record in place.
bool rewriteRecord(const Volume& v, uint32_t sector, uint16_t offset, const uint8_t* expectName,
                   void (*edit)(uint8_t* rec, const void* ctx), const void* ctx) {
    plat::AlignedBuffer buf;
    if (!buf.allocate(v.bytesPerSector)) return false;
    if (plat::readSectors(v.drive, sector, 1, buf.data()) != 0) return false;
    uint8_t* rec = buf.data() + offset;
    // The directory may have been rewritten since the file was opened: never
    // write over a record that is no longer this file's.
    if (expectName && std::memcmp(rec, expectName, 11) != 0) return false;
    edit(rec, ctx);
    return plat::writeSectors(v.drive, sector, 1, buf.data()) == 0;
}

}  // namespace

// ---- Names ------------------------------------------------------------------

namespace {
// The width the boot sector names, read only at the cluster count where it
// decides (fatfmt::isFat16); an unreadable boot sector names none.
int namedFatWidth(int drive, const Volume& v) {
    if (v.highestCluster != fatfmt::kDisputedHighestCluster) return 0;
    AlignedBuffer boot;
    if (!boot.allocate(v.bytesPerSector) || plat::readSectors(drive, 0, 1, boot.data()) != 0) return 0;
    return fatfmt::namedFatWidth(boot.data(), v.bytesPerSector);
}
}  // namespace

bool readVolume(int drive, Volume& v) {
    uint8_t dpb[kDpbSize] = {};
    if (drive < 0 || !plat::getDpb(drive, dpb)) return false;
    const DpbFields f = decodeDpb(dpb, plat::dosMajorVersion());
    v = Volume{};
    v.drive = drive;
    v.bytesPerSector = f.bytesPerSector;
    v.sectorsPerCluster = static_cast<uint16_t>(f.highestSectorInCluster + 1);
    v.reservedSectors = f.reservedSectors;
    v.fatCount = f.fatCount;
    v.rootEntries = f.rootEntries;
    v.firstDataSector = f.firstDataSector;
    v.highestCluster = f.highestCluster;
    v.sectorsPerFat = f.sectorsPerFat;
    v.firstDirSector = f.firstDirSector;
    if (v.bytesPerSector < 128 || v.bytesPerSector > 4096 || !isPowerOfTwo(v.bytesPerSector)) return false;
    if (plat::sectorSize(drive) != v.bytesPerSector) return false;
    if (!isPowerOfTwo(v.sectorsPerCluster) || v.clusterBytes() > 65536) return false;
    if (v.fatCount == 0 || v.sectorsPerFat == 0 || v.highestCluster < 2) return false;
    if (v.firstDirSector < v.reservedSectors + static_cast<uint32_t>(v.fatCount) * v.sectorsPerFat) return false;
    if (v.firstDataSector < v.firstDirSector) return false;
    if (static_cast<uint32_t>(v.rootEntries) * 32 > static_cast<uint32_t>(v.firstDataSector - v.firstDirSector) * v.bytesPerSector)
        return false;
    v.namedWidth = static_cast<uint8_t>(namedFatWidth(drive, v));
    uint32_t fatBytes = static_cast<uint32_t>(v.sectorsPerFat) * v.bytesPerSector;
    if (fatBytes < fatfmt::fatBytesNeeded(v.width(), v.highestCluster)) return false;  // every entry up to the highest, read as two bytes
    return true;
}

bool splitPath(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    std::vector<std::string> raw;
    std::string cur;
    for (size_t i = 0; i < path.size();) {
        uint8_t b = static_cast<uint8_t>(path[i]);
        if (cp932::isLeadByte(b) && i + 1 < path.size()) {
            cur += path.substr(i, 2);
            i += 2;
            continue;
        }
        if (b == '\\' || b == '/') {
            if (i == 0) {  // from the root
                ++i;
                continue;
            }
            raw.push_back(cur);
            cur.clear();
            ++i;
            continue;
        }
        cur += static_cast<char>(b);
        ++i;
    }
    raw.push_back(cur);
    for (size_t k = 0; k < raw.size(); ++k) {
        const std::string& p = raw[k];
        if (p.empty()) return false;  // "A:\\X", a trailing separator, or nothing at all
        if (p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    // The last part must name a file, not "." or "..".
    if (parts.empty() || raw.back() == "." || raw.back() == "..") return false;
    return true;
}

// ---- Open files -------------------------------------------------------------

struct DosFile {
    FatCache* fat = nullptr;
    Volume v;
    uint32_t dirSector = 0;
    uint16_t dirOffset = 0;
    uint8_t name[11] = {};
    Cluster first = 0;
    uint32_t size = 0;
    std::vector<Cluster> chain;
    bool writable = false;
    bool modified = false;   // data or length changed since the last commit
    bool changedEver = false;
    bool stampSet = false;
    uint16_t date = 0, time = 0;
    plat::AlignedBuffer sector;   // the last sector read
    uint32_t bufferedSector = 0;
    bool buffered = false;
};

namespace {

// The handles open now, so that a truncating open of a file that is also
// open elsewhere (a copy onto itself) can be refused before it empties the
// file the other handle is reading.
std::vector<DosFile*>& openFiles() {
    static std::vector<DosFile*> files;
    return files;
}

bool isOpen(int drive, uint32_t sector, uint16_t offset) {
    for (const DosFile* f : openFiles())
        if (f->v.drive == drive && f->dirSector == sector && f->dirOffset == offset) return true;
    return false;
}

struct RecordUpdate {
    bool setChain;  // the first cluster and the size (only from a handle that wrote)
    Cluster first;
    uint32_t size;
    bool setArchive;
    bool setStamp;
    uint16_t date, time;
};

void applyUpdate(uint8_t* rec, const void* ctx) {
    const auto* u = static_cast<const RecordUpdate*>(ctx);
    if (u->setChain) {
        put16(rec + field::clusterHigh, 0);
        fatfmt::setRecordCluster(rec, u->first);
        put32(rec + field::size, u->size);
    }
    if (u->setArchive) rec[field::attributes] |= kArchive;
    if (u->setStamp) {
        put16(rec + field::time, u->time);
        put16(rec + field::date, u->date);
    }
}

// Brings the disk in line with the handle: the FAT copies, then the record.
int commit(DosFile* f) {
    if (flushFat(*f->fat) != 0) return -1;
    if (!f->modified && !f->stampSet) return 0;
    // A handle that only read gives the record its date and time, never its
    // own (perhaps outdated) view of the chain and the size.
    RecordUpdate u{f->changedEver, f->first, f->size, f->modified, true, f->date, f->time};
    if (!f->stampSet) nowDateTime(u.date, u.time);
    if (!rewriteRecord(f->v, f->dirSector, f->dirOffset, f->name, applyUpdate, &u)) return -1;
    f->modified = false;
    return 0;
}

bool loadSector(DosFile* f, uint32_t sector) {
    if (f->buffered && f->bufferedSector == sector) return true;
    f->buffered = false;
    if (plat::readSectors(f->v.drive, sector, 1, f->sector.data()) != 0) return false;
    f->buffered = true;
    f->bufferedSector = sector;
    return true;
}

// Gives back the clusters at the end of the chain beyond keep, but only the
// newest `allowed` of them.
void trimChain(DosFile* f, size_t keep, size_t allowed) {
    FatCache& fc = *f->fat;
    bool trimmed = false;
    while (allowed > 0 && f->chain.size() > keep) {
        setEntry(fc, f->chain.back(), 0);
        f->chain.pop_back();
        --allowed;
        trimmed = true;
    }
    if (!trimmed) return;
    if (f->chain.empty())
        f->first = 0;
    else
        setEntry(fc, f->chain.back(), endMark(fc));
}


struct Truncate {
    uint16_t date, time;
};
void applyTruncate(uint8_t* rec, const void* ctx) {
    const auto* t = static_cast<const Truncate*>(ctx);
    put16(rec + field::clusterHigh, 0);
    fatfmt::setRecordCluster(rec, 0);
    put32(rec + field::size, 0);
    put16(rec + field::time, t->time);
    put16(rec + field::date, t->date);
    rec[field::attributes] |= kArchive;
}

// A new record in the directory; grows a full subdirectory by one cluster.
bool createRecord(FatCache& fc, Cluster dirCluster, const uint8_t name[11], Lookup& l) {
    const Volume& v = fc.v;
    if (!l.hasFree) {
        if (dirCluster == 0) return false;  // the root directory is full
        std::vector<Cluster> chain;
        if (!walkChain(fc, dirCluster, chain, nullptr) || chain.empty()) return false;
        Cluster c = findFree(fc);
        if (c == 0) return false;  // the disk is full
        std::vector<uint8_t> zeros(v.clusterBytes(), 0);
        if (plat::writeSectors(v.drive, v.clusterSector(c), v.sectorsPerCluster, zeros.data()) != 0) return false;
        if (!setEntry(fc, c, endMark(fc)) || !setEntry(fc, chain.back(), c)) {
            forgetFat(fc);
            return false;
        }
        if (flushFat(fc) != 0) {
            // Put the FAT back as it was, as far as the disk lets us.
            setEntry(fc, chain.back(), endMark(fc));
            setEntry(fc, c, 0);
            flushFat(fc);
            forgetFat(fc);
            return false;
        }
        l.hasFree = true;
        l.freeSector = v.clusterSector(c);
        l.freeOffset = 0;
    }
    plat::AlignedBuffer buf;
    if (!buf.allocate(v.bytesPerSector)) return false;
    if (plat::readSectors(v.drive, l.freeSector, 1, buf.data()) != 0) return false;
    uint8_t* rec = buf.data() + l.freeOffset;
    std::memset(rec, 0, 32);
    std::memcpy(rec, name, 11);
    rec[field::attributes] = kArchive;
    uint16_t date, time;
    nowDateTime(date, time);
    put16(rec + field::createTime, time);
    put16(rec + field::createDate, date);
    put16(rec + field::accessDate, date);
    put16(rec + field::time, time);
    put16(rec + field::date, date);
    if (plat::writeSectors(v.drive, l.freeSector, 1, buf.data()) != 0) return false;
    l.found = true;
    l.sector = l.freeSector;
    l.offset = l.freeOffset;
    std::memcpy(l.record, rec, 32);
    return true;
}

DosFile* openOn(FatCache& fc, const std::string& path, OpenKind kind) {
    std::vector<std::string> parts;
    if (!splitPath(path, parts)) return nullptr;
    Cluster dirCluster;
    if (!walkToParent(fc, parts, dirCluster)) return nullptr;
    uint8_t name[11];
    bool creating = kind == OpenKind::createTruncate || kind == OpenKind::openOrCreate;
    if (!makeShortName(parts.back(), name, false)) return nullptr;
    Lookup l;
    if (!findRecord(fc, dirCluster, name, l)) return nullptr;
    bool looped = false;
    std::vector<Cluster> chain;
    if (l.found) {
        uint8_t attr = l.record[field::attributes];
        if (attr & (kDirectory | kVolume)) return nullptr;
        if (kind != OpenKind::read && (attr & kReadOnly)) return nullptr;
        if (!walkChain(fc, recordCluster(l.record), chain, &looped)) return nullptr;
        if (kind == OpenKind::createTruncate && isOpen(fc.v.drive, l.sector, l.offset)) return nullptr;
        if (kind == OpenKind::createTruncate && (recordCluster(l.record) != 0 || le32(l.record + field::size) != 0)) {
            // Empty the record first, then free the chain: a failure between
            // the two leaves lost clusters at worst, never a record that
            // points at free ones.
            Truncate t;
            nowDateTime(t.date, t.time);
            if (!rewriteRecord(fc.v, l.sector, l.offset, l.record, applyTruncate, &t)) return nullptr;
            for (Cluster c : chain)
                if (!setEntry(fc, c, 0)) return nullptr;
            if (flushFat(fc) != 0) return nullptr;
            chain.clear();
            fatfmt::setRecordCluster(l.record, 0);
            put32(l.record + field::size, 0);
        }
    } else {
        if (!creating) return nullptr;
        if (!makeShortName(parts.back(), name, true)) return nullptr;
        if (!createRecord(fc, dirCluster, name, l)) return nullptr;
    }
    auto* f = new DosFile;
    f->fat = &fc;
    f->v = fc.v;
    f->dirSector = l.sector;
    f->dirOffset = l.offset;
    std::memcpy(f->name, l.record, 11);
    f->first = recordCluster(l.record);
    f->size = le32(l.record + field::size);
    f->chain = std::move(chain);
    f->writable = kind != OpenKind::read;
    if (!f->sector.allocate(fc.v.bytesPerSector)) {
        delete f;
        return nullptr;
    }
    if (f->writable) {
        // Writing on a chain that loops or is too short for the size would
        // write over clusters of other files: refuse it.
        uint64_t need = (static_cast<uint64_t>(f->size) + fc.v.clusterBytes() - 1) / fc.v.clusterBytes();
        if (looped || f->chain.size() < need || (f->first != 0 && f->first < 2)) {
            delete f;
            return nullptr;
        }
    }
    return f;
}

}  // namespace

DosFile* open(int drive, const std::string& path, OpenKind kind) {
    FatCache* fc = attachFat(drive);
    if (!fc) return nullptr;
    DosFile* f = openOn(*fc, path, kind);
    if (!f)
        detachFat(drive);
    else
        openFiles().push_back(f);
    return f;
}

uint32_t size(const DosFile* f) { return f->size; }

long read(DosFile* f, uint32_t pos, void* buffer, size_t n, bool* failed) {
    if (failed) *failed = false;
    if (pos >= f->size || n == 0) return 0;
    n = std::min<uint64_t>(n, f->size - pos);
    uint32_t bps = f->v.bytesPerSector, cb = f->v.clusterBytes();
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        uint32_t p = pos + static_cast<uint32_t>(done);
        size_t idx = p / cb;
        if (idx >= f->chain.size() || !loadSector(f, f->v.clusterSector(f->chain[idx]) + (p % cb) / bps)) {
            if (failed) *failed = true;
            return done == 0 ? -1 : static_cast<long>(done);
        }
        uint32_t o = p % bps;
        size_t k = std::min<size_t>(bps - o, n - done);
        std::memcpy(out + done, f->sector.data() + o, k);
        done += k;
    }
    return static_cast<long>(done);
}

size_t write(DosFile* f, uint32_t pos, const void* buffer, size_t n, bool* failed) {
    if (failed) *failed = false;
    if (!f->writable) {
        if (failed) *failed = true;
        return 0;
    }
    if (n == 0) return 0;
    FatCache& fc = *f->fat;
    uint32_t bps = f->v.bytesPerSector, cb = f->v.clusterBytes();
    uint64_t end = static_cast<uint64_t>(pos) + n;
    bool short_ = false;
    if (end > 0xFFFFFFFFull) {
        end = 0xFFFFFFFFull;
        short_ = true;
    }
    uint64_t need = (end + cb - 1) / cb;
    size_t added = 0;
    while (f->chain.size() < need) {
        Cluster c = findFree(fc);
        if (c == 0 || !setEntry(fc, c, endMark(fc))) {
            short_ = true;
            break;
        }
        if (f->chain.empty()) {
            f->first = c;
        } else if (!setEntry(fc, f->chain.back(), c)) {
            setEntry(fc, c, 0);
            short_ = true;
            break;
        }
        f->chain.push_back(c);
        ++added;
    }
    uint64_t limit = std::min<uint64_t>(end, static_cast<uint64_t>(f->chain.size()) * cb);
    const auto* in = static_cast<const uint8_t*>(buffer);
    // A write that starts past the end first fills the gap from the old end
    // with zeros: the clusters it takes may still hold a deleted file's data.
    uint64_t p = std::min<uint64_t>(pos, f->size);
    while (p < limit) {
        uint32_t o = static_cast<uint32_t>(p % bps);
        uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(bps - o, limit - p));
        uint32_t sector = f->v.clusterSector(f->chain[p / cb]) + static_cast<uint32_t>((p % cb) / bps);
        if (o != 0 || k != bps) {
            // A part of a sector: keep the rest of it, when it holds file data.
            if (p - o < f->size) {
                if (!loadSector(f, sector)) {
                    short_ = true;
                    break;
                }
            } else {
                std::memset(f->sector.data(), 0, f->sector.size());
            }
        }
        f->buffered = false;
        uint32_t zeros = p < pos ? static_cast<uint32_t>(std::min<uint64_t>(k, pos - p)) : 0;
        std::memset(f->sector.data() + o, 0, zeros);
        if (k > zeros) std::memcpy(f->sector.data() + o + zeros, in + (p + zeros - pos), k - zeros);
        if (plat::writeSectors(f->v.drive, sector, 1, f->sector.data()) != 0) {
            short_ = true;
            break;
        }
        f->buffered = true;
        f->bufferedSector = sector;
        p += k;
    }
    size_t written = p > pos ? static_cast<size_t>(p - pos) : 0;
    if (written > 0 && p > f->size) f->size = static_cast<uint32_t>(p);
    trimChain(f, static_cast<size_t>((static_cast<uint64_t>(f->size) + cb - 1) / cb), added);
    if (written > 0 || added > 0) {
        f->modified = true;
        f->changedEver = true;
    }
    if (commit(f) != 0) short_ = true;
    if (failed) *failed = short_ || written < n;
    return written;
}

void setDateTime(DosFile* f, uint16_t date, uint16_t time) {
    f->stampSet = true;
    f->date = date;
    f->time = time;
}

int close(DosFile* f) {
    int r = 0;
    // A handle opened for reading may still be given a date and time.
    if (f->changedEver || f->stampSet) {
        f->modified = f->changedEver;
        r = commit(f);
        plat::diskReset();
    }
    int drive = f->v.drive;
    auto& open = openFiles();
    open.erase(std::remove(open.begin(), open.end(), f), open.end());
    delete f;
    detachFat(drive);
    return r;
}

namespace {
// The record a path names, found in its directory. False when there is none.
bool findPath(FatCache& fc, const std::string& path, Lookup& l) {
    std::vector<std::string> parts;
    Cluster dirCluster;
    uint8_t name[11];
    return splitPath(path, parts) && walkToParent(fc, parts, dirCluster) && makeShortName(parts.back(), name, false) &&
           findRecord(fc, dirCluster, name, l) && l.found;
}

void applyAttributes(uint8_t* rec, const void* ctx) {
    uint8_t a = *static_cast<const uint8_t*>(ctx);
    rec[field::attributes] = static_cast<uint8_t>((rec[field::attributes] & kDirectory) | a);
}
}  // namespace

int setAttributes(int drive, const std::string& path, uint8_t attributes) {
    if (attributes & (kDirectory | kVolume)) return -1;
    FatCache* fc = attachFat(drive);
    if (!fc) return -1;
    int r = -1;
    Lookup l;
    if (findPath(*fc, path, l)) {
        if (rewriteRecord(fc->v, l.sector, l.offset, l.record, applyAttributes, &attributes)) {
            plat::diskReset();
            r = 0;
        }
    }
    detachFat(drive);
    return r;
}

namespace {
void applyDeleted(uint8_t* rec, const void*) { rec[0] = fatfmt::kDeleted; }
}  // namespace

int remove(int drive, const std::string& path) {
    FatCache* fc = attachFat(drive);
    if (!fc) return -1;
    int r = -1;
    Lookup l;
    std::vector<Cluster> chain;
    if (findPath(*fc, path, l) && !(l.record[field::attributes] & (kDirectory | kVolume | kReadOnly)) && !isOpen(drive, l.sector, l.offset) &&
        walkChain(*fc, recordCluster(l.record), chain, nullptr)) {
        // The record goes first, then the chain: a failure between the two
        // leaves lost clusters at worst, never a record on free clusters.
        bool ok = rewriteRecord(fc->v, l.sector, l.offset, l.record, applyDeleted, nullptr);
        for (const RecordPlace& p : l.longNames)
            if (ok) ok = rewriteRecord(fc->v, p.sector, p.offset, nullptr, applyDeleted, nullptr);
        for (Cluster c : chain)
            if (ok) ok = setEntry(*fc, c, 0);
        if (ok) ok = flushFat(*fc) == 0;
        if (!ok) forgetFat(*fc);
        plat::diskReset();
        r = ok ? 0 : -1;
    }
    detachFat(drive);
    return r;
}

}  // namespace plat::dosfs

// Deleted files and directories copied out without touching the disk they
// are on (Copy and Pager on a deleted record), the first character Undel
// proposes, and the long name of a record decoded for the INFO panel.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "directory/dir_internal.h"
#include "directory/dir_ops.h"
#include "disk/destination.h"
#include "disk/longname.h"
#include "disk/sectorio.h"
#include "disk/volume_check.h"
#include "format/fatfmt.h"
#include "platform/aligned.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace directory {

namespace {

constexpr uint8_t kUnknownFirst = '_';  // a deleted name's first byte when nothing tells it
constexpr int kDeepest = 16;            // directory levels a tree copy goes down
constexpr uint32_t kDirectoryClusters = 256;

// The raw 32 bytes of a record.
void recordBytes(const disk::DirEntry& r, uint8_t out[32]) { disk::encodeDirEntry(r, out); }

bool isDeletedLongName(const disk::DirEntry& r) { return isLongName(r) && r.name[0] == fatfmt::kDeleted; }

uint8_t checksumOf(const disk::DirEntry& r) {
    uint8_t b[32];
    recordBytes(r, b);
    return b[fatfmt::lfn::checksum];
}

// The long-name records in front of record s that belong to it: a complete
// live set, or for a deleted record the deleted long-name records directly
// in front of it that share one checksum. Their positions, nearest first.
std::vector<int> longNameRecords(const disk::DirEntry* records, int count, int s) {
    std::vector<int> out;
    if (s <= 0 || s >= count) return out;
    const disk::DirEntry& r = records[s];
    if (!isDeleted(r)) {
        const uint8_t sum = fatfmt::shortNameChecksum(r.name);
        uint8_t expect = 1;
        for (int k = s - 1; k >= 0 && isLongName(records[k]) && !isDeleted(records[k]); --k) {
            const uint8_t order = records[k].name[0];
            if ((order & 0x1F) != expect || checksumOf(records[k]) != sum) return {};
            out.push_back(k);
            if (order & fatfmt::lfn::lastMark) return out;
            if (++expect > 20) return {};
        }
        return {};
    }
    for (int k = s - 1; k >= 0 && isDeletedLongName(records[k]) && out.size() < 20; --k) {
        if (!out.empty() && checksumOf(records[k]) != checksumOf(records[out.front()])) break;
        out.push_back(k);
    }
    return out;
}

// The name units of the records, nearest first, up to the first 0x0000.
std::u16string longNameUnits(const disk::DirEntry* records, const std::vector<int>& set) {
    std::u16string units;
    for (int k : set) {
        uint8_t b[32];
        recordBytes(records[k], b);
        for (int i = 0; i < fatfmt::lfn::unitsPerRecord; ++i) {
            const uint16_t u = fatfmt::longNameUnit(b, i);
            if (u == 0x0000) return units;
            units.push_back(static_cast<char16_t>(u));
        }
    }
    // Padding after the end that lost its terminator.
    while (!units.empty() && units.back() == 0xFFFF) units.pop_back();
    return units;
}

// A byte DOS takes as the first byte of a short name (a lead byte stands
// for its double-byte character).
bool validFirstByte(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return true;
    if (b >= '0' && b <= '9') return true;
    if (std::strchr("!#$%&'()-@^_`{}~", b) != nullptr && b != 0) return true;
    if (b >= 0xA1 && b <= 0xDF) return true;  // half-width katakana
    return fatfmt::isLeadByte(b);
}

// The short-name byte a long name's first character gives: the ASCII letter
// upper-cased, or the first byte of its code page 932 code.
uint8_t firstByteOfLongName(const std::u16string& units) {
    if (units.empty()) return 0;
    char32_t c = units[0];
    if (c >= 0xD800 && c <= 0xDBFF) return 0;
    if (c >= 'a' && c <= 'z') c -= 0x20;
    const int code = cp932::encode(c);
    if (code < 0) return 0;
    return static_cast<uint8_t>(code > 0xFF ? code >> 8 : code);
}

// A record's name with its first byte replaced (stored form) for a path.
std::string nameWithFirst(disk::DirEntry r, uint8_t first) {
    r.name[0] = fatfmt::storedFirstByte(first);
    return recordFileName(r);
}

// Reads cluster c into buffer; false when a sector fails.
bool readCluster(const DirectoryEditorState& e, Cluster c, uint8_t* buffer) {
    const uint16_t spc = disk::sectorsPerCluster(*e.dp);
    const uint32_t first = disk::clusterFirstSector(*e.dp, c);
    for (uint16_t i = 0; i < spc; ++i)
        if (disk::absoluteDiskIo(disk::diskRead, e.drive, first + i, 1, buffer + static_cast<size_t>(i) * e.dp->bytesPerSector) !=
            0)
            return false;
    return true;
}

struct Rescue {
    DirectoryEditorState& e;
    std::vector<uint8_t> owned;  // clusters live records claim
    plat::AlignedBuffer cluster;
    bool foreign = false;        // a cluster taken belongs to another file or is bad
    std::vector<uint8_t> visited;  // directories copied already (by first cluster)

    explicit Rescue(DirectoryEditorState& editor) : e(editor) {
        disk::liveClusters(e.drive, *e.dp, *e.fat, owned);
        cluster.allocate(disk::clusterBytes(*e.dp));
    }

    void note(const RescueChain& chain) { foreign = foreign || chain.foreign; }

    CopyResult file(const disk::DirEntry& r, const std::string& destination) {
        const uint32_t cb = disk::clusterBytes(*e.dp);
        if (cluster.size() < cb) return CopyResult::failed;
        const uint32_t needed = r.size == 0 ? 0 : (r.size - 1) / cb + 1;
        RescueChain chain;
        if (needed > 0) {
            chain = rescueChain(*e.fat, owned, r.firstCluster, needed);
            if (chain.clusters.empty()) return CopyResult::failed;
        }
        // A host file over an image or device being edited is never opened.
        if (disk::destinationIsMountedDrive(destination)) return CopyResult::failed;
        plat::File* out = plat::fileOpen(destination.c_str(), "w+b");
        if (!out) return CopyResult::failed;
        bool ok = true;
        uint32_t remaining = r.size;
        for (Cluster c : chain.clusters) {
            if (!readCluster(e, c, cluster.data())) {
                ok = false;
                break;
            }
            const uint32_t n = std::min(remaining, cb);
            if (plat::fileWrite(out, cluster.data(), n) != n) {
                ok = false;
                break;
            }
            remaining -= n;
        }
        if (plat::fileClose(out) != 0) ok = false;
        if (!ok) {
            plat::fileRemove(destination.c_str());
            return CopyResult::failed;
        }
        note(chain);
        stampFile(destination, r.date, r.time, r.attributes);
        return CopyResult::done;
    }

    // The records of a deleted directory: its clusters by the same rules, up
    // to the cluster that holds the directory's end.
    bool directoryRecords(Cluster first, std::vector<disk::DirEntry>& records) {
        const uint32_t cb = disk::clusterBytes(*e.dp);
        if (cluster.size() < cb) return false;
        RescueChain chain = rescueChain(*e.fat, owned, first, kDirectoryClusters);
        if (chain.clusters.empty()) return false;
        size_t taken = 0;
        for (Cluster c : chain.clusters) {
            if (!readCluster(e, c, cluster.data())) return false;
            ++taken;
            bool end = false;
            for (uint32_t off = 0; off + 32 <= cb; off += 32) {
                disk::DirEntry r;
                disk::decodeDirEntry(cluster.data() + off, r);
                if (r.name[0] == fatfmt::kEndOfDirectory) {
                    end = true;
                    break;
                }
                records.push_back(r);
            }
            if (end) break;
        }
        chain.clusters.resize(taken);
        chain.foreign = false;
        for (Cluster c : chain.clusters)
            if ((c < owned.size() && owned[c]) || e.fat->entry[c] == e.fat->badMark) chain.foreign = true;
        note(chain);
        return true;
    }

    CopyResult directory(Cluster first, const std::string& destination, int depth) {
        // A directory met again (deleted records may name any cluster) is
        // not copied a second time.
        if (visited.size() != owned.size()) visited.assign(owned.size(), 0);
        if (first < visited.size() && visited[first]) return CopyResult::done;
        if (first < visited.size()) visited[first] = 1;
        if (depth > kDeepest || plat::makeDirectory(destination.c_str()) != 0) return CopyResult::failed;
        std::vector<disk::DirEntry> records;
        if (!directoryRecords(first, records)) return CopyResult::failed;
        const int count = static_cast<int>(records.size());
        for (int i = 0; i < count; ++i) {
            const disk::DirEntry& r = records[static_cast<size_t>(i)];
            if (isLongName(r) || (r.attributes & fatfmt::attr::volume)) continue;
            if (r.name[0] == '.') continue;  // "." and ".."
            uint8_t firstByte = fatfmt::shownFirstByte(r.name[0]);
            if (isDeleted(r)) {
                firstByte = proposedFirstByte(records.data(), count, i);
                if (firstByte == 0) firstByte = kUnknownFirst;
            }
            const std::string path = copyDestination(destination, nameWithFirst(r, firstByte));
            const CopyResult done = (r.attributes & fatfmt::attr::directory)
                                        ? (r.firstCluster >= 2 ? directory(r.firstCluster, path, depth + 1)
                                                               : CopyResult::failed)
                                        : file(r, path);
            if (done != CopyResult::done) return CopyResult::failed;
        }
        return CopyResult::done;
    }
};

// The name a deleted record of the editor's directory is copied out under.
std::string rescuedName(const DirectoryEditorState& e, const disk::DirEntry& r) {
    uint8_t first = proposedFirstByte(&e.image->entry[0], e.lastSlot + 1, e.cursorSlot);
    if (first == 0) first = kUnknownFirst;
    return nameWithFirst(r, first);
}

}  // namespace

uint8_t proposedFirstByte(const disk::DirEntry* records, int count, int s) {
    if (s <= 0 || s >= count || !isDeleted(records[s])) return 0;
    const std::vector<int> set = longNameRecords(records, count, s);
    if (set.empty()) return 0;
    const uint8_t sum = checksumOf(records[set.front()]);
    uint8_t name[11];
    std::memcpy(name, records[s].name, 8);
    std::memcpy(name + 8, records[s].extension, 3);
    uint8_t match = 0;
    int matches = 0;
    for (int b = 1; b < 256; ++b) {
        if (!validFirstByte(static_cast<uint8_t>(b))) continue;
        name[0] = fatfmt::storedFirstByte(static_cast<uint8_t>(b));
        if (fatfmt::shortNameChecksum(name) != sum) continue;
        match = static_cast<uint8_t>(b);
        ++matches;
    }
    if (matches == 1) return match;
    // The checksum leaves it open: the long name's first character tells.
    const uint8_t fromName = firstByteOfLongName(longNameUnits(records, set));
    if (fromName != 0 && validFirstByte(fromName)) {
        name[0] = fatfmt::storedFirstByte(fromName);
        if (matches == 0 || fatfmt::shortNameChecksum(name) == sum) return fromName;
    }
    return 0;
}

std::string decodedLongName(const disk::DirEntry* records, int count, int s) {
    return cp932::fromUtf16(longNameUnits(records, longNameRecords(records, count, s)));
}

RescueChain rescueChain(const disk::FatTable& fat, const std::vector<uint8_t>& owned, Cluster first, uint32_t needed) {
    RescueChain out;
    if (first < 2 || first > fat.highest || needed == 0) return out;
    auto isOwned = [&](Cluster c) { return c < owned.size() && owned[c] != 0; };
    const Cluster e = fat.entry[first];
    if (e == 0) {
        // As Undel takes them: the free clusters from the first one upwards.
        Cluster cur = first;
        out.clusters.push_back(cur);
        while (out.clusters.size() < needed) {
            const Cluster x = disk::nextFreeCluster(fat, cur);
            if (x == fat.endMark) break;
            out.clusters.push_back(x);
            cur = x;
        }
    } else if (!isOwned(first) && e != fat.badMark) {
        // The FAT still links the file's chain: that chain.
        std::vector<uint8_t> seen(static_cast<size_t>(fat.highest) + 1, 0);
        Cluster c = first;
        while (out.clusters.size() < needed && c >= 2 && c <= fat.highest && !seen[c] && fat.entry[c] != 0) {
            seen[c] = 1;
            out.clusters.push_back(c);
            c = fat.entry[c];
        }
    } else {
        // Another file holds the first cluster now: the run from it.
        for (uint32_t c = first; c <= fat.highest && out.clusters.size() < needed; ++c)
            out.clusters.push_back(static_cast<Cluster>(c));
    }
    for (Cluster c : out.clusters)
        if (isOwned(c) || fat.entry[c] == fat.badMark) out.foreign = true;
    return out;
}

CopyResult rescueRecord(DirectoryEditorState& e, const disk::DirEntry& r, const std::string& destination,
                        bool* foreign) {
    Rescue rescue(e);
    CopyResult done = (r.attributes & fatfmt::attr::directory) ? rescue.directory(r.firstCluster, destination, 0)
                                                              : rescue.file(r, destination);
    if (foreign) *foreign = rescue.foreign;
    return done;
}

std::string rescuedFileName(const DirectoryEditorState& e) { return rescuedName(e, e.image->entry[e.cursorSlot]); }

void drawLongNamePanel(const DirectoryEditorState& e) {
    constexpr int kLeft = 56, kWidth = 22;  // columns 56 .. 77
    const int top = 14, bottom = e.usable - 3;
    if (bottom < top) return;
    for (int y = top; y <= bottom; ++y)
        screen::fillCells(screen::originX + kLeft, screen::originY + y, ' ', screen::colNormal, kWidth);
    std::string name;
    if (e.lastSlot >= 0) {
        const disk::DirEntry* records = &e.image->entry[0];
        const int count = e.lastSlot + 1;
        int s = e.cursorSlot;
        // On a long-name record: the name of the set it belongs to.
        if (s < count && isLongName(records[s])) {
            int t = s;
            while (t < count && isLongName(records[t]) && t - s < 20) ++t;
            const std::vector<int> set = t < count ? longNameRecords(records, count, t) : std::vector<int>{};
            s = std::find(set.begin(), set.end(), s) != set.end() ? t : -1;
        }
        if (s >= 0) name = decodedLongName(records, count, s);
    }
    size_t at = 0;
    for (int y = top; y <= bottom && at < name.size(); ++y) {
        // A line ends before a double-byte character that would not fit.
        size_t end = at;
        while (end < name.size()) {
            const size_t w = fatfmt::isLeadByte(static_cast<uint8_t>(name[end])) && end + 1 < name.size() ? 2 : 1;
            if (end + w - at > static_cast<size_t>(kWidth)) break;
            end += w;
        }
        std::string line = name.substr(at, end - at);
        at = end;
        if (y == bottom && at < name.size()) {
            // The rest does not fit: '>' in the last cell.
            while (line.size() > static_cast<size_t>(kWidth - 1)) {
                const auto* s = reinterpret_cast<const uint8_t*>(line.data());
                const bool trail = line.size() >= 2 && screen::sjisByteClass(s, s + line.size() - 1) == 2;
                line.resize(line.size() - (trail ? 2 : 1));
            }
            line.resize(static_cast<size_t>(kWidth - 1), ' ');
            line += '>';
        }
        screen::putText(screen::originX + kLeft, screen::originY + y, line.c_str(), screen::colNormal);
    }
    screen::refreshRows(screen::originY + top, screen::originY + bottom);
}

void rescueCopyRecord(DirectoryEditorState& e) {
    const disk::DirEntry r = e.image->entry[e.cursorSlot];
    const std::string question = questionName(r) + SJS("　をCOPYします　　COPY先のディレクトリは？");
    const std::string answer = screen::messageBox(23, 10, question.c_str(), 24);
    if (answer.empty()) return;
    const std::string destination = copyDestination(disk::destinationPath(answer, e.drive), rescuedName(e, r));
    // Writing to the drive being rescued could overwrite the very clusters
    // being read.
    const bool sameDrive = destination.size() >= 2 && destination[1] == ':' &&
                           ((destination[0] | 0x20) - 'a') == e.drive;
    bool foreign = false;
    if (sameDrive || rescueRecord(e, r, destination, &foreign) != CopyResult::done) {
        report(SJ("COPYは失敗しました"));
        return;
    }
    report(foreign ? SJ("別のファイルのクラスタを含みます") : SJ("COPYは終了しました"));
}

}  // namespace directory

/*
 * Checks a FAT volume's directories, cluster chains and FAT copies against each other and lists
 * what does not fit. The walk starts at the root and gives each cluster to the first record whose
 * chain reaches it; cross-links and loops are recognised from that owner array. Lost chains are
 * looked for after the walk, because a cluster counts as lost when no record has claimed it.
 * Chains are followed in the table the caller passes in, which may hold unwritten changes, while
 * the copies are compared as they stand on the disk.
 */
#include "disk/volume_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/sectorio.h"
#include "format/fatfmt.h"
#include "platform/aligned.h"

namespace disk {

namespace {

constexpr int32_t kNoOwner = -1;
constexpr size_t kMostRecords = 65536;

// A record whose chain the check walked: its path and what it claims.
struct Owner {
    std::string path;
};

// The state of one check. The parameters, FAT and report are held by reference and must outlive
// it. Before the directory walk the caller has to give owner highest + 2 elements, all kNoOwner,
// and allocate sector for one disk sector.
struct Checker {
    int drive = 0;
    const DriveParams& dp;
    const FatTable& fat;
    CheckReport& report;
    std::vector<int32_t> owner;  // per cluster: the index into owners, or kNoOwner
    std::vector<Owner> owners;
    plat::AlignedBuffer sector;

    Checker(int d, const DriveParams& p, const FatTable& f, CheckReport& r) : drive(d), dp(p), fat(f), report(r) {}

    Cluster highest() const { return fat.highest; }
    // A cluster beyond the table reads as 0, the value of a free one, so a walk that asks for it
    // stops.
    Cluster entryOf(Cluster c) const { return c < fat.entry.size() ? fat.entry[c] : 0; }
    // The eight highest values of the entry width all end a chain, not just endMark, which is the
    // one used for writing.
    bool isEnd(Cluster e) const { return fat.fat16() ? e >= 0xFFF8 : e >= 0x0FF8; }

    // What value, value2 and count mean depends on the kind: sizeMismatch puts the file size in
    // value and the chain length in count, linkPastEnd the offending entry in value. The call for
    // a kind and its case in describeFinding have to agree.
    void add(FindingKind kind, Cluster cluster, const std::string& path, uint32_t value = 0, uint32_t value2 = 0,
             uint32_t count = 0, const std::string& other = {}) {
        Finding f;
        f.kind = kind;
        f.cluster = cluster;
        f.path = path;
        f.value = value;
        f.value2 = value2;
        f.count = count;
        f.otherPath = other;
        report.findings.push_back(std::move(f));
    }

    // Walks the chain from first for record `who`, claiming its clusters.
    // Returns the clusters claimed; *clean is false when a fault ended it.
    // A chain that runs into another record's clusters is followed on
    // through them (without claiming) for its length, and reported once.
    uint32_t claimChain(Cluster first, int32_t who, bool* clean) {
        *clean = true;
        uint32_t n = 0;
        Cluster c = first;
        bool crossed = false;
        // The owner array is indexed before any range test, so first must already lie in 2 ..
        // highest; later clusters are tested before the step to them.
        for (uint32_t steps = 0;; ++steps) {
            // Past a cross-link the faults met are the other record's, and
            // reported with it.
            if (owner[c] == who || (crossed && steps > highest())) {
                // Nothing is claimed after a crossing, so a loop in the other record's chain is
                // not noticed by its owner. The step limit, longer than any chain without a loop,
                // ends that walk without a finding.
                if (owner[c] == who) add(FindingKind::chainLoop, c, owners[who].path);
                *clean = false;
                return n;
            }
            // The record walked first keeps the cluster. If A claimed 5, 6, 7 and B runs 9, 6, 7,
            // then B reports cluster 6 once, owns only 9 and still gets the length 3.
            if (owner[c] != kNoOwner && !crossed) {
                add(FindingKind::crossLink, c, owners[owner[c]].path, 0, 0, 0, owners[who].path);
                *clean = false;
                crossed = true;
            }
            const Cluster e = entryOf(c);
            // A free or bad cluster is neither claimed nor counted, and the finding names that
            // cluster, not the one linking to it. A record whose first cluster is free therefore
            // gets 0 and does not own it.
            if (e == 0) {
                if (!crossed) add(FindingKind::linkToFree, c, owners[who].path);
                *clean = false;
                return n;
            }
            if (e == fat.badMark) {
                if (!crossed) add(FindingKind::linkToBad, c, owners[who].path);
                *clean = false;
                return n;
            }
            if (!crossed) owner[c] = who;
            ++n;
            // Has to come before the range test, because the end values lie above highest too.
            // What fails below is 1 or a value between highest and the end range, such as 0x0FF0
            // in a 12-bit FAT.
            if (isEnd(e)) return n;
            if (e < 2 || e > highest()) {
                if (!crossed) add(FindingKind::linkPastEnd, c, owners[who].path, e);
                *clean = false;
                return n;
            }
            c = e;
        }
    }

    // The directory's records, read from its sectors (root) or its chain as
    // claimed; false when a sector could not be read (reported).
    bool readRecords(Cluster firstCluster, const std::string& path, std::vector<uint8_t>& bytes) {
        const uint16_t bps = dp.bytesPerSector;
        // The first failure ends the reading. The sectors read up to then stay in bytes, and
        // checkDirectory still checks their records.
        auto readOne = [&](uint32_t s) {
            if (absoluteDiskIo(diskRead, drive, s, 1, sector.data()) != 0) {
                add(FindingKind::unreadableDir, firstCluster, path, s);
                return false;
            }
            bytes.insert(bytes.end(), sector.data(), sector.data() + bps);
            return true;
        };
        // The root is the fixed run of sectors in front of the data area and has no chain to
        // follow.
        if (firstCluster == 0) {
            for (uint32_t s = dp.firstDirSector; s < dp.firstDataSector; ++s)
                if (!readOne(s)) return false;
            return true;
        }
        // The clusters this directory claimed, in chain order, up to the
        // 65,536 records a directory can hold.
        const int32_t who = owner[firstCluster];
        Cluster c = firstCluster;
        // The owner test keeps a cross-linked directory from taking another record's clusters for
        // its own records. It stays true on a loop within the directory's own clusters, where the
        // step and size limits end the reading instead.
        for (uint32_t steps = 0; steps <= highest(); ++steps) {
            if (c < 2 || c > highest() || owner[c] != who || bytes.size() >= kMostRecords * fatfmt::kRecordSize) break;
            const uint32_t s0 = clusterFirstSector(dp, c);
            for (uint32_t k = 0; k < sectorsPerCluster(dp); ++k)
                if (!readOne(s0 + k)) return false;
            const Cluster e = entryOf(c);
            if (isEnd(e)) break;
            c = e;
        }
        return true;
    }

    // Padding is trimmed from name and extension separately, and the dot appears only when an
    // extension is left: "README  TXT" gives README.TXT, "MAKEFILE   " gives MAKEFILE.
    static std::string recordName(const uint8_t* r) {
        std::string s;
        for (int i = 0; i < 8; ++i) s += static_cast<char>(i == 0 ? fatfmt::shownFirstByte(r[0]) : r[i]);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        std::string ext(reinterpret_cast<const char*>(r + 8), 3);
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        if (!ext.empty()) s += "." + ext;
        return s;
    }

    // True for a leading space, a control character, a lower-case letter or one of the listed
    // signs. Later spaces pass, since they pad the two fields.
    static bool badNameBytes(const uint8_t* r) {
        if (r[0] == ' ') return true;
        static const char kRefused[] = "\"*+,./:;<=>?[\\]|";
        for (int i = 0; i < 11; ++i) {
            const uint8_t b = r[i];
            // Has to precede the control-character test, which would refuse 0x05.
            if (i == 0 && b == fatfmt::kStoredE5) {
                ++i;  // a lead byte 0xE5 stored as 0x05: its trail byte follows
                continue;
            }
            // The trail byte is skipped because it may have the value of a lower-case letter or a
            // backslash. Bytes 7 and 10 are the last of the name and the extension, so no pair can
            // start there and the byte after them is tested by itself.
            if (fatfmt::isLeadByte(b) && i != 7 && i != 10) {
                ++i;
                continue;
            }
            if (b < 0x20 || b == 0x7F) return true;
            if (b >= 'a' && b <= 'z') return true;
            if (std::strchr(kRefused, b) != nullptr && b != 0) return true;
        }
        return false;
    }

    // A directory to check: its first cluster, its path, its parent's first
    // cluster (0 for the root).
    struct Job {
        Cluster first;
        std::string path;
        Cluster parent;
    };

    // A subdirectory begins with "." naming itself and ".." naming its
    // parent.
    void checkDotRecords(Cluster firstCluster, Cluster parent, const std::string& path,
                         const std::vector<uint8_t>& bytes) {
        // Both the padded name and the cluster must fit, and a directory too short for the record
        // fails as well. The finding's value, 1 or 2, tells which record it was.
        const bool dot = bytes.size() >= 32 && std::memcmp(bytes.data(), ".          ", 11) == 0 &&
                         fatfmt::recordCluster(bytes.data()) == firstCluster;
        if (!dot) add(FindingKind::badDotRecord, firstCluster, path, 1);
        // Directly below the root parent is 0, and the record must hold that 0.
        const bool dotdot = bytes.size() >= 64 && std::memcmp(bytes.data() + 32, "..         ", 11) == 0 &&
                            fatfmt::recordCluster(bytes.data() + 32) == parent;
        if (!dotdot) add(FindingKind::badDotRecord, firstCluster, path, 2);
    }

    void checkDirectory(Cluster firstCluster, const std::string& path, Cluster parent, std::vector<Job>& todo) {
        std::vector<uint8_t> bytes;
        const bool read = readRecords(firstCluster, path, bytes);
        if (firstCluster != 0 && read) checkDotRecords(firstCluster, parent, path, bytes);
        const std::string prefix = path == "\\" ? path : path + "\\";
        // The long-name set being collected in front of the next short
        // record; broken once a record of it came out of order.
        bool inSet = false, broken = false;
        // nextOrder holds the position of the record last accepted; the following one must be one
        // lower. A set of three reads 0x43, 0x02, 0x01, so nextOrder goes 3, 2, 1 and must be 1
        // when the short record arrives.
        uint8_t setChecksum = 0, nextOrder = 0;
        // A set cut off by a deleted record, a new set or the end of the directory has no short
        // name to go with, so the finding carries the directory's path.
        auto orphanSet = [&]() {
            if (inSet) add(FindingKind::longNameOrder, firstCluster, path);
            inSet = false;
        };
        const size_t records = bytes.size() / fatfmt::kRecordSize;
        for (size_t i = 0; i < records; ++i) {
            const uint8_t* r = bytes.data() + i * fatfmt::kRecordSize;
            if (r[0] == fatfmt::kEndOfDirectory) break;
            if (r[0] == fatfmt::kDeleted) {
                orphanSet();
                continue;
            }
            // Has to precede the volume test below: a long-name record has the volume bit set too
            // and would be passed over as a label.
            if (fatfmt::isLongNameRecord(r)) {
                const uint8_t order = r[fatfmt::lfn::order];
                const uint8_t sum = r[fatfmt::lfn::checksum];
                if (order & fatfmt::lfn::lastMark) {
                    orphanSet();
                    inSet = true;
                    setChecksum = sum;
                    nextOrder = static_cast<uint8_t>(order & 0x1F);
                    broken = nextOrder == 0 || nextOrder > 20;
                } else if (!inSet) {
                    // A record with no start in front of it: a set of its own.
                    inSet = true;
                    broken = true;
                    setChecksum = sum;
                } else if (order != nextOrder - 1 || sum != setChecksum) {
                    broken = true;
                } else {
                    nextOrder = order;
                }
                continue;
            }
            const uint8_t attributes = r[fatfmt::rec::attributes];
            const std::string name = recordName(r);
            const std::string full = prefix + name;
            if (inSet) {
                // The checksum is compared only when the order is right, so one set gives at most
                // one of the two findings.
                if (broken || nextOrder != 1) {
                    add(FindingKind::longNameOrder, firstCluster, full);
                } else if (setChecksum != fatfmt::shortNameChecksum(r)) {
                    add(FindingKind::longNameChecksum, firstCluster, full, setChecksum, fatfmt::shortNameChecksum(r));
                }
                inSet = false;
            }
            if (attributes & fatfmt::attr::volume) continue;
            const bool dot = r[0] == '.' && (std::memcmp(r, ".          ", 11) == 0 || std::memcmp(r, "..         ", 11) == 0);
            // These two name this directory and its parent, whose chains are not theirs to claim;
            // walking them would report false cross-links.
            if (dot) continue;
            if (badNameBytes(r)) add(FindingKind::badName, firstCluster, full);
            const Cluster first = fatfmt::recordCluster(r);
            const uint32_t size = fatfmt::le32(r + fatfmt::rec::size);
            const bool isDir = attributes & fatfmt::attr::directory;
            if (isDir && size != 0) add(FindingKind::dirHasSize, first <= highest() ? first : 0, full, size);
            // Keeps claimChain inside the owner array: past this test first is 0, for an empty
            // file, or 2 .. highest.
            if (first == 1 || first > highest() || (first == 0 && (isDir || size != 0))) {
                add(FindingKind::badFirstCluster, 0, full, first);
                continue;
            }
            if (first == 0) continue;  // an empty file
            owners.push_back(Owner{full});
            const int32_t who = static_cast<int32_t>(owners.size() - 1);
            bool clean = true;
            const uint32_t n = claimChain(first, who, &clean);
            if (isDir) {
                // Entered only through the record that claimed it: a
                // directory reached a second time (a loop of directories)
                // is a cross-link, not walked again.
                if (owner[first] == who) todo.push_back(Job{first, full, firstCluster});
                continue;
            }
            const uint32_t cb = clusterBytes(dp);
            // Rounds up without forming size + cb - 1, which could overflow 32 bits. With clusters
            // of 1,024 bytes, a size of 1,024 needs 1,023 / 1,024 + 1 = 1 cluster and 1,025 needs
            // 2.
            const uint32_t needed = size == 0 ? 0 : (size - 1) / cb + 1;
            if (n != needed) add(FindingKind::sizeMismatch, first, full, size, 0, n);
        }
        orphanSet();
    }

    // Groups the allocated clusters without an owner into chains and reports each under its first
    // cluster. Heads, which no other lost cluster links to, are walked first; pure loops have none
    // and are entered at their lowest cluster.
    void findLostChains() {
        const Cluster top = highest();
        auto lost = [&](uint32_t c) {
            const Cluster e = fat.entry[c];
            return e != 0 && e != fat.badMark && owner[c] == kNoOwner;
        };
        std::vector<uint8_t> linked(static_cast<size_t>(top) + 1, 0);
        for (uint32_t c = 2; c <= top; ++c) {
            if (!lost(c)) continue;
            const Cluster e = fat.entry[c];
            // A cluster linking to itself is not marked, so it is reported as a head with a count
            // of 1.
            if (e >= 2 && e <= top && e != c && lost(e)) linked[e] = 1;
        }
        std::vector<uint8_t> seen(static_cast<size_t>(top) + 1, 0);
        auto walk = [&](uint32_t head) {
            uint32_t n = 0;
            uint32_t c = head;
            // seen is shared by all walks, so clusters where lost chains join are counted once:
            // with 5 -> 6 -> 7 and 9 -> 7, head 5 reports 3 clusters and head 9 reports 1.
            while (c >= 2 && c <= top && !seen[c] && lost(c)) {
                seen[c] = 1;
                ++n;
                c = fat.entry[c];
            }
            add(FindingKind::lostChain, static_cast<Cluster>(head), {}, 0, 0, n);
        };
        for (uint32_t c = 2; c <= top; ++c)
            if (lost(c) && !linked[c] && !seen[c]) walk(c);
        // What is left is lost clusters that only link round in a loop.
        for (uint32_t c = 2; c <= top; ++c)
            if (lost(c) && !seen[c]) walk(c);
    }
};

}  // namespace

// copy counts from 0. readFat gets parameters whose reserved area also covers the copies in front:
// with 1 reserved sector and 9 sectors per FAT, copy 1 gives 1 + 1 * 9 = 10.
FatRead readFatCopy(int drive, const DriveParams& dp, int copy, FatTable& fat) {
    if (copy < 0 || copy >= dp.fatCount) return fatUnreadable;
    DriveParams shifted = dp;
    shifted.reservedSectors = static_cast<uint16_t>(dp.reservedSectors + copy * dp.sectorsPerFat);
    return readFat(drive, shifted, fat);
}

// Compares entries 0 .. a.highest, the first two included and the spare word left out. A shorter
// table narrows the range instead of being read past its end.
uint32_t countFatDifferences(const FatTable& a, const FatTable& b) {
    const size_t top = std::min({static_cast<size_t>(a.highest) + 1, a.entry.size(), b.entry.size()});
    uint32_t n = 0;
    for (size_t i = 0; i < top; ++i) n += a.entry[i] != b.entry[i];
    return n;
}

// Looks at the first two copies only; -1 means they could not be compared, 0 that they match.
int32_t compareFatCopies(int drive, const DriveParams& dp) {
    if (dp.fatCount < 2) return -1;
    FatTable one, two;
    if (readFatCopy(drive, dp, 0, one) == fatUnreadable || readFatCopy(drive, dp, 1, two) == fatUnreadable) return -1;
    return static_cast<int32_t>(countFatDifferences(one, two));
}

namespace {

// The directory walk of the check: every live record's chain claimed.
void walkDirectories(Checker& k) {
    std::vector<Checker::Job> todo;
    k.checkDirectory(0, "\\", 0, todo);
    // The list grows while it is walked. It still comes to an end, because each queued directory
    // owns its first cluster and a cluster has only one owner.
    for (size_t i = 0; i < todo.size(); ++i) {
        const Checker::Job job = todo[i];
        k.checkDirectory(job.first, job.path, job.parent, todo);
    }
}

}  // namespace

// Runs the same walk as the full check and drops its findings. owned becomes 1 for the clusters
// claimed by a record and stays 0 for free, bad and lost ones, or for all when the sector buffer
// cannot be allocated.
void liveClusters(int drive, const DriveParams& dp, const FatTable& fat, std::vector<uint8_t>& owned) {
    CheckReport report;
    Checker k(drive, dp, fat, report);
    k.owner.assign(static_cast<size_t>(fat.highest) + 2, kNoOwner);
    owned.assign(static_cast<size_t>(fat.highest) + 1, 0);
    if (!k.sector.allocate(dp.bytesPerSector ? dp.bytesPerSector : 512)) return;
    walkDirectories(k);
    for (size_t c = 2; c < owned.size(); ++c) owned[c] = k.owner[c] != kNoOwner;
}

// Empties the report first and returns the number of findings, the summary included: three
// differing FAT entries add four.
size_t checkVolume(int drive, const DriveParams& dp, const FatTable& fat, CheckReport& report) {
    report = CheckReport{};
    Checker k(drive, dp, fat, report);
    k.owner.assign(static_cast<size_t>(fat.highest) + 2, kNoOwner);
    if (!k.sector.allocate(dp.bytesPerSector ? dp.bytesPerSector : 512)) return 0;

    walkDirectories(k);
    k.findLostChains();

    // The copies on the disk, entry by entry.
    if (dp.fatCount >= 2) {
        FatTable one, two;
        const bool haveOne = readFatCopy(drive, dp, 0, one) != fatUnreadable;
        if (readFatCopy(drive, dp, 1, two) == fatUnreadable) {
            k.add(FindingKind::fatCopyUnreadable, 0, {}, 2);
        } else if (haveOne) {
            report.copiesCompared = true;
            for (uint32_t c = 0; c <= fat.highest; ++c) {
                if (one.entry[c] == two.entry[c]) continue;
                ++report.differingEntries;
                k.add(FindingKind::fatCopyDiffers, static_cast<Cluster>(c), {}, one.entry[c], two.entry[c]);
            }
            if (report.differingEntries)
                k.add(FindingKind::fatCopiesSummary, 0, {}, 0, 0, report.differingEntries);
        }
    }
    return report.findings.size();
}

// The buffer takes only fixed wording and numbers. Paths are joined on as strings, so a long one
// is neither cut nor able to overrun it. The width w goes to %0*X as an argument of its own, in
// front of the value.
std::string describeFinding(const Finding& f, FatWidth width) {
    char b[160];
    const int w = fatfmt::hexDigits(width);
    switch (f.kind) {
        case FindingKind::lostChain:
            std::snprintf(b, sizeof b, "lost chain: cluster %u, %u cluster%s", f.cluster, f.count, f.count == 1 ? "" : "s");
            return b;
        case FindingKind::crossLink:
            std::snprintf(b, sizeof b, "cross-link: cluster %u claimed by ", f.cluster);
            return b + f.path + " and " + f.otherPath;
        case FindingKind::chainLoop:
            std::snprintf(b, sizeof b, ": chain loops back to cluster %u", f.cluster);
            return "loop: " + f.path + b;
        case FindingKind::linkPastEnd:
            std::snprintf(b, sizeof b, ": cluster %u links to %0*X, past the highest cluster", f.cluster, w, f.value);
            return "bad link: " + f.path + b;
        case FindingKind::linkToFree:
            std::snprintf(b, sizeof b, ": chain runs into free cluster %u", f.cluster);
            return "free cluster in chain: " + f.path + b;
        case FindingKind::linkToBad:
            std::snprintf(b, sizeof b, ": chain runs into bad cluster %u", f.cluster);
            return "bad cluster in chain: " + f.path + b;
        case FindingKind::sizeMismatch:
            std::snprintf(b, sizeof b, ": size %u bytes, chain of %u cluster%s", f.value, f.count, f.count == 1 ? "" : "s");
            return "size mismatch: " + f.path + b;
        case FindingKind::badFirstCluster:
            std::snprintf(b, sizeof b, ": first cluster %u", f.value);
            return "bad first cluster: " + f.path + b;
        case FindingKind::dirHasSize:
            std::snprintf(b, sizeof b, ": directory with size %u", f.value);
            return "bad size: " + f.path + b;
        case FindingKind::badName:
            return "bad name: " + f.path;
        case FindingKind::longNameChecksum:
            std::snprintf(b, sizeof b, ": checksum %02X, the short name gives %02X", f.value, f.value2);
            return "long name checksum: " + f.path + b;
        case FindingKind::longNameOrder:
            return "long name order: " + f.path;
        case FindingKind::badDotRecord:
            return "bad dot record: " + f.path + (f.value == 1 ? ": the '.' record" : ": the '..' record");
        case FindingKind::unreadableDir:
            std::snprintf(b, sizeof b, ": sector %u cannot be read", f.value);
            return "unreadable directory: " + f.path + b;
        case FindingKind::fatCopyDiffers:
            std::snprintf(b, sizeof b, "FAT copies differ: entry %u: copy 1 %0*X, copy 2 %0*X", f.cluster, w, f.value, w,
                          f.value2);
            return b;
        case FindingKind::fatCopiesSummary:
            std::snprintf(b, sizeof b, "FAT copies differ in %u entr%s", f.count, f.count == 1 ? "y" : "ies");
            return b;
        case FindingKind::fatCopyUnreadable:
            std::snprintf(b, sizeof b, "FAT copy %u cannot be read", f.value);
            return b;
    }
    // Reached only by a kind without a case above, which gets an empty text.
    return {};
}

}  // namespace disk

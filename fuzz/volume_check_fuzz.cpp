// The consistency check over a volume made from the input (see
// fuzz_volume.h), its second FAT copy changed where the input says, and the
// clusters a rescue of each root record would read.
//
// What must hold besides the sanitizers and an end to every walk: the check
// writes nothing; every cluster a finding names is a cluster of the table
// (or 0); the lost chains cover distinct clusters in use that no live
// record owns; the differing entries are exactly those the copies differ
// in, and the summary counts them; a rescue reads clusters of the volume,
// no more than it needs and none twice, and calls a cluster foreign only
// when it is owned or bad.
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "directory/dir_ops.h"
#include "disk/fat.h"
#include "disk/volume_check.h"
#include "fuzz_volume.h"
#include "platform/fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvol::Volume v;
    if (!fuzzvol::make(data, size, v)) return 0;
    // Copy 2 differs in a few entries the input's last bytes name.
    const bool fat16 = v.highest >= 4087;
    uint8_t* copy2 = v.image.data() + v.fatOffset() + v.fatBytes();
    for (size_t i = 0; i + 4 <= size && i < 40; i += 4) {
        const uint32_t n = (static_cast<uint32_t>(data[size - 1 - i]) << 8 | data[size - 2 - i]) % (v.highest + 1);
        fatfmt::setFatEntry(copy2, v.fatBytes(), fatfmt::widthOf16(fat16), n, static_cast<uint16_t>(data[size - 3 - i] << 4 | data[size - 4 - i]));
    }
    fuzzvol::Mounted m(v);
    disk::DriveSession& session = m.session;
    const disk::FatTable& fat = session.fat;
    const std::vector<uint8_t> before = m.disk();

    disk::CheckReport report;
    const size_t found = disk::checkVolume(session.drive, session.dp, fat, report);
    FUZZ_CHECK(found == report.findings.size());
    FUZZ_CHECK(m.disk() == before);

    std::vector<uint8_t> owned;
    disk::liveClusters(session.drive, session.dp, fat, owned);
    FUZZ_CHECK(owned.size() == static_cast<size_t>(fat.highest) + 1);

    std::vector<uint8_t> lost(static_cast<size_t>(fat.highest) + 1, 0);
    uint32_t differing = 0, summaries = 0;
    for (const disk::Finding& f : report.findings) {
        FUZZ_CHECK(f.cluster <= fat.highest);
        if (f.kind == disk::FindingKind::lostChain) {
            FUZZ_CHECK(f.cluster >= 2 && f.count >= 1 && f.count <= fat.highest);
            // The chain's clusters, as the FAT links them, while they stay lost.
            uint32_t c = f.cluster;
            for (uint32_t k = 0; k < f.count; ++k) {
                FUZZ_CHECK(c >= 2 && c <= fat.highest);
                FUZZ_CHECK(!lost[c] && !owned[c] && fat.entry[c] != 0 && fat.entry[c] != fat.badMark);
                lost[c] = 1;
                c = fat.entry[c];
            }
        } else if (f.kind == disk::FindingKind::fatCopyDiffers) {
            FUZZ_CHECK(f.value != f.value2);
            ++differing;
        } else if (f.kind == disk::FindingKind::fatCopiesSummary) {
            ++summaries;
            FUZZ_CHECK(f.count == report.differingEntries);
        }
    }
    FUZZ_CHECK(differing == report.differingEntries && summaries == (differing ? 1u : 0u));
    // Every cluster in use is owned or lost.
    for (uint32_t c = 2; c <= fat.highest; ++c)
        if (fat.entry[c] != 0 && fat.entry[c] != fat.badMark) FUZZ_CHECK(owned[c] || lost[c]);
    disk::FatTable one, two;
    FUZZ_CHECK(disk::readFatCopy(session.drive, session.dp, 0, one) >= 0);
    FUZZ_CHECK(disk::readFatCopy(session.drive, session.dp, 1, two) >= 0);
    FUZZ_CHECK(disk::countFatDifferences(one, two) == report.differingEntries);
    FUZZ_CHECK(disk::compareFatCopies(session.drive, session.dp) == static_cast<int32_t>(report.differingEntries));

    // A rescue of each root record, as if it were deleted.
    const size_t root = static_cast<size_t>(v.g.firstDirSector()) * 512;
    const uint32_t cb = disk::clusterBytes(session.dp);
    for (int i = 0; i < v.g.rootEntries && i < 16; ++i) {
        const uint8_t* r = v.image.data() + root + 32 * static_cast<size_t>(i);
        const fatfmt::Cluster first = fatfmt::le16(r + 26);
        const uint32_t bytes = fatfmt::le32(r + 28);
        const uint32_t needed = bytes == 0 ? 0 : (bytes - 1) / cb + 1;
        const directory::RescueChain chain = directory::rescueChain(fat, owned, first, needed);
        FUZZ_CHECK(chain.clusters.size() <= needed);
        FUZZ_CHECK(chain.clusters.empty() == (needed == 0 || first < 2 || first > fat.highest));
        std::vector<uint8_t> seen(static_cast<size_t>(fat.highest) + 1, 0);
        bool foreign = false;
        for (fatfmt::Cluster c : chain.clusters) {
            FUZZ_CHECK(c >= 2 && c <= fat.highest && !seen[c]);
            seen[c] = 1;
            foreign = foreign || owned[c] || fat.entry[c] == fat.badMark;
        }
        FUZZ_CHECK(chain.foreign == foreign);
        if (!chain.clusters.empty()) FUZZ_CHECK(chain.clusters[0] == first);
    }
    return 0;
}

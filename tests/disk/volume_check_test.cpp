// The consistency check on small volumes built in memory: findings of
// records whose fields point nowhere name no cluster outside the volume.
#include <gtest/gtest.h>

#include <vector>

#include "disk/mount.h"
#include "disk/volume_check.h"
#include "support/testvolume.h"

namespace {

TEST(VolumeCheck, ADirectoryWithASizeAndAFirstClusterPastTheEnd) {
    plat::FakeScope scope;
    testvol::Geometry g;
    std::vector<uint8_t> img = testvol::makeVolume(g);
    const uint16_t highest = 2848;
    testvol::putRecord(img, testvol::rootSlot(g, 0), "LOST       ", 0x10, highest + 5, 100);
    testvol::Mounted m = testvol::mount(scope.fake, img);
    ASSERT_EQ(m.dp.highestCluster, highest);
    disk::CheckReport report;
    ASSERT_EQ(disk::checkVolume(m.drive, m.dp, m.fat, report), 2u);
    EXPECT_EQ(report.findings[0].kind, disk::FindingKind::dirHasSize);
    EXPECT_EQ(report.findings[0].cluster, 0);
    EXPECT_EQ(report.findings[1].kind, disk::FindingKind::badFirstCluster);
    EXPECT_EQ(report.findings[1].value, highest + 5u);
    for (const disk::Finding& f : report.findings) EXPECT_LE(f.cluster, highest);
}

}  // namespace

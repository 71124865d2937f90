// Reads from the medium itself (the surface check's): with direct I/O the
// bytes are those of the image, the read-ahead blocks are not touched, and
// the bad-sector list applies; without it they are plain sector reads.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host/drives.h"
#include "support/host_mount.h"
#include "support/testvolume.h"

namespace {

// Mounts a generated volume as drive 0 and keeps its bytes to compare with. The destructor also
// resets the direct-read and bad-sector settings, which belong to hostdrives and would otherwise
// reach the next pass.
struct MountedImage {
    std::string path;
    std::vector<uint8_t> bytes;
    MountedImage() {
        path = testing::TempDir() + "torv-medium-" + std::to_string(::getpid()) + ".img";
        testvol::Geometry g;
        g.sectorsPerCluster = 4;
        g.rootEntries = 16;
        g.sectorsPerFat = 2;
        // Sectors run from 0 to 599, so 599 is the last and 600 the first one outside.
        g.totalSectors = 600;
        bytes = testvol::makeVolume(g);
        std::mt19937 rng(7);
        // Random bytes from sector 20 on make a read from a wrong place show up as a mismatch,
        // while the volume's structure at the front stays mountable. The fixed seed gives the same
        // bytes each run.
        for (size_t i = 512 * 20; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng());
        std::string error;
        EXPECT_TRUE(hostmount::mountCopyAsA(path, bytes, &error)) << error;
    }
    ~MountedImage() {
        hostdrives::setDirectReadsOfFiles(false);
        hostdrives::setBadSectors("", nullptr);
        hostdrives::unmountAll();
        ::unlink(path.c_str());
    }
};

TEST(MediumReads, DirectReadsGiveTheImagesBytesPastTheReadAhead) {
    for (bool direct : {false, true}) {
        MountedImage m;
        if (direct) {
            // Some file systems refuse O_DIRECT. The pass without it has already run when the test
            // is skipped here.
            const int probe = ::open(m.path.c_str(), O_RDONLY | O_DIRECT);
            if (probe < 0) GTEST_SKIP() << "no direct I/O in " << testing::TempDir();
            ::close(probe);
        }
        hostdrives::setDirectReadsOfFiles(direct);
        SCOPED_TRACE(direct);
        for (uint32_t s : {0u, 1u, 7u, 8u, 9u, 250u, 599u}) {
            uint8_t got[2 * 512];
            const long before = hostdrives::hostReadCalls();
            // Two sectors from 599 would reach past the end of the volume.
            const uint16_t count = s == 599 ? 1 : 2;
            ASSERT_EQ(hostdrives::readSectorsFromMedium(0, s, count, got), 0) << s;
            EXPECT_EQ(std::memcmp(got, m.bytes.data() + s * 512, count * 512u), 0) << s;
            if (direct) {
                EXPECT_EQ(hostdrives::hostReadCalls(), before) << "read through the read-ahead blocks";
            }
        }
        uint8_t one[512];
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 600, 1, one), -1);  // past the volume
        std::string error;
        ASSERT_TRUE(hostdrives::setBadSectors("A:300", &error));
        // The listed sector fails while its neighbour 299 still reads.
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 300, 1, one), -1);
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 299, 1, one), 0);
    }
}

// A read without a buffer answers as the read would, through direct I/O and
// the plain reads alike: a span of the whole data area, one holding a bad
// sector, one past the volume.
TEST(MediumReads, AReadWithoutABufferAnswersOnly) {
    for (bool direct : {false, true}) {
        MountedImage m;
        if (direct) {
            const int probe = ::open(m.path.c_str(), O_RDONLY | O_DIRECT);
            if (probe < 0) GTEST_SKIP() << "no direct I/O in " << testing::TempDir();
            ::close(probe);
        }
        hostdrives::setDirectReadsOfFiles(direct);
        SCOPED_TRACE(direct);
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 20, 580, nullptr), 0);
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 590, 11, nullptr), -1);
        std::string error;
        ASSERT_TRUE(hostdrives::setBadSectors("A:333", &error));
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 20, 580, nullptr), -1);
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 20, 313, nullptr), 0);
        EXPECT_EQ(hostdrives::readSectorsFromMedium(0, 333, 1, nullptr), -1);
    }
}

}  // namespace

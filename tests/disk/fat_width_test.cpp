// The FAT width at the edge of the 12- and 16-bit counts: images of 4084 to
// 4087 clusters made by tests/images/mk-fatwidth.sh, read, changed and
// checked with mtools and fsck.fat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/fat.h"
#include "disk/mount.h"
#include "support/fixtures.h"

namespace {

// Byte offset of the root record whose 11-byte name is name11, or 0.
size_t rootRecord(const std::vector<uint8_t>& img, const disk::DriveParams& dp, const char* name11) {
    const size_t base = static_cast<size_t>(dp.firstDirSector) * dp.bytesPerSector;
    for (size_t r = 0; r < dp.rootEntries; ++r)
        if (std::memcmp(img.data() + base + r * 32, name11, 11) == 0) return base + r * 32;
    return 0;
}

TEST(FatWidth, TheEdgeImagesReadAndDeleteAsMtoolsAndFsckSeeThem) {
    if (fixtures::run("command -v fsck.fat >/dev/null && command -v mdir >/dev/null") != 0) {
        if (fixtures::inCi()) FAIL() << "fsck.fat or mdir missing in CI";
        GTEST_SKIP() << "fsck.fat or mdir missing";
    }
    struct Case {
        const char* image;
        bool fat16;
    };
    // 4085 clusters and "FAT16   " in the boot sector: a 16-bit FAT, as
    // every reader but DOS takes it.
    for (Case c : {Case{"fatwidth-4084.img", false}, Case{"fatwidth-4085.img", true},
                   Case{"fatwidth-4086.img", true}, Case{"fatwidth-4087.img", true}}) {
        SCOPED_TRACE(c.image);
        REQUIRE_TEST_IMAGE(path, c.image);
        std::vector<uint8_t> img = testvol::loadFile(path);
        ASSERT_FALSE(img.empty());
        plat::FakeScope scope;
        testvol::Mounted m = testvol::mount(scope.fake, img);
        ASSERT_EQ(m.fatResult, c.fat16 ? 1 : 0);
        EXPECT_EQ(disk::fatKind(m.dp).fat16(), c.fat16);
        EXPECT_EQ(m.fat.endMark, c.fat16 ? 0xFFFF : 0x0FFF);
        // B.BIN's chain jumps over the freed gap: 3 -> 4 -> 6.
        const size_t b = rootRecord(img, m.dp, "B       BIN");
        ASSERT_NE(b, 0u);
        const uint16_t first = fatfmt::le16(img.data() + b + 26);
        ASSERT_EQ(first, 3);
        std::vector<fatfmt::Cluster> chain(m.dp.highestCluster + 2u);
        disk::chainList(m.fat, first, chain.data(), chain.size());
        EXPECT_EQ(chain[0], 3);
        EXPECT_EQ(chain[1], 4);
        EXPECT_EQ(chain[2], 6);
        EXPECT_EQ(chain[3], m.fat.endMark);
        EXPECT_EQ(disk::countFreeClusters(m.fat), m.dp.highestCluster - 1u - 5u);

        // Delete B.BIN as the directory editor does: free its chain, write
        // the FAT, mark the record.
        disk::freeChain(m.fat, first);
        ASSERT_EQ(disk::writeFat(m.drive, m.dp, m.fat), 1);
        std::vector<uint8_t> out = scope.fake.drives[m.drive].data;
        out[b] = 0xE5;
        fixtures::TempFile t(std::string("fatwidth-") + c.image);
        ASSERT_TRUE(testvol::saveFile(t.path, out));
        std::string text, names, content;
        EXPECT_EQ(fixtures::run("fsck.fat -n '" + t.path + "' 2>&1", &text), 0) << text;
        EXPECT_NE(text.find(" 2 files, 2/"), std::string::npos) << text;  // nothing lost
        EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mdir -b -i '" + t.path + "' :: 2>&1", &names), 0) << names;
        EXPECT_EQ(names, "::/A.TXT\n::/C.TXT\n");
        EXPECT_EQ(fixtures::run("MTOOLS_SKIP_CHECK=1 mtype -i '" + t.path + "' ::C.TXT 2>&1", &content), 0) << content;
        EXPECT_EQ(content, "alpha\n");
    }
}

}  // namespace

/*
 * Builds the sample disk in memory and checks it twice: byte by byte against the FAT12 layout, and
 * through fsck.fat and mtools, which see it as a file. The fixture builds a fresh image for each
 * test, writes it to a temporary path before the test body and deletes it afterwards. The raw
 * checks read the image in memory, while the tools read the file, so both must hold the same
 * bytes. Checks that need the tools stop at REQUIRE_TOOLS.
 */
#include "platform/sampledisk.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "format/fatfmt.h"
#include "platform/cp932.h"
#include "platform/dpb.h"
#include "support/fixtures.h"

namespace {

bool haveTools() { return fixtures::run("command -v fsck.fat >/dev/null && command -v mdir >/dev/null") == 0; }

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, which must
// be the test itself. Missing tools are a failure in CI and a skip elsewhere.
#define REQUIRE_TOOLS()                                                            \
    if (!haveTools()) {                                                            \
        if (fixtures::inCi()) FAIL() << "fsck.fat or mtools missing in CI";        \
        GTEST_SKIP() << "fsck.fat or mtools not installed";                        \
    }

struct SampleImage : testing::Test {
    // The process number keeps test processes that run side by side from overwriting each other's
    // image.
    std::string path = testing::TempDir() + "torv-sample-" + std::to_string(::getpid()) + ".img";
    std::vector<uint8_t> image = sampledisk::build();
    void SetUp() override {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    void TearDown() override { ::unlink(path.c_str()); }
    // The settings shut out the user's mtools configuration, and error output is merged in so that
    // a failed check can print it.
    std::string tool(const std::string& command, int* status = nullptr) {
        std::string out;
        int rc = fixtures::run("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " + command + " 2>&1", &out);
        if (status) *status = rc;
        return out;
    }
    // The 32-byte record of a root entry whose 11 name bytes are given.
    const uint8_t* rootRecord(const std::string& name11) const {
        // One boot sector and two FATs of 9 sectors put the root directory at sector 19; it has
        // 224 records.
        for (int i = 0; i < 224; ++i) {
            const uint8_t* r = image.data() + 19 * 512 + 32 * i;
            if (std::memcmp(r, name11.data(), 11) == 0) return r;
        }
        return nullptr;
    }
    uint16_t fat12(uint16_t n) const { return fatfmt::getFatEntry(image.data() + 512, 9 * 512, fatfmt::FatWidth::fat12, n); }
};

TEST_F(SampleImage, IsAClean144MFloppy) {
    EXPECT_EQ(image.size(), 1474560u);
    EXPECT_EQ(sampledisk::build(), image);  // the same every time
    uint8_t dpb[plat::kDpbSize];
    // This stands before REQUIRE_TOOLS so that it also runs where the tools are not installed.
    ASSERT_TRUE(plat::dpbFromBootSector(image.data(), 512, 0, dpb));
    REQUIRE_TOOLS();
    int rc = -1;
    std::string out = tool("fsck.fat -n " + path, &rc);
    EXPECT_EQ(rc, 0) << out;
}

TEST_F(SampleImage, HoldsTheFilesTheToolsSee) {
    REQUIRE_TOOLS();
    int rc = -1;
    std::string listing = tool("mdir -/ -a -i " + path + " ::", &rc);
    ASSERT_EQ(rc, 0) << listing;
    for (const char* name : {"README   TXT", "Long file name example.txt", "READONLY TXT", "HIDDEN   SYS",
                             "FRAGMENT BIN", "SPACER   BIN", "Directory for ::/DOCS", "MANUAL   TXT",
                             "Release notes for torv.txt", "Directory for ::/DOCS/IMAGES", "PIXEL    BIN",
                             "Volume in drive : is TORV SAMPLE"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    EXPECT_EQ(listing.find("OLDNOTE"), std::string::npos);  // deleted

    std::string readme = tool("mtype -i " + path + " ::README.TXT", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_NE(readme.find("This is torv's built-in sample disk"), std::string::npos);
    EXPECT_NE(cp932::toUtf8(readme).find("サンプルディスク"), std::string::npos);
    EXPECT_EQ(tool("mattrib -i " + path + " ::READONLY.TXT"), "  A    R     ::/READONLY.TXT\n");
    EXPECT_EQ(tool("mattrib -i " + path + " ::HIDDEN.SYS"), "  A  SH      ::/HIDDEN.SYS\n");
}

TEST_F(SampleImage, ShiftJisNamesDeletedAndFragmentedFiles) {
    // Short names in code page 932, none with a 0x5C trail byte.
    const uint8_t* jp = rootRecord(cp932::fromUtf8("日本語  TXT"));
    ASSERT_NE(jp, nullptr);
    // Two double-byte characters and seven blanks fill the 11 name bytes.
    std::string dirName = cp932::fromUtf8("文書") + std::string(7, ' ');
    const uint8_t* docs = rootRecord(dirName);
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs[11], 0x10);

    // The deleted file: its record says 0xE5, its clusters are free, its data intact.
    const uint8_t* old = nullptr;
    for (int i = 0; i < 224 && !old; ++i) {
        const uint8_t* r = image.data() + 19 * 512 + 32 * i;
        // Deleting overwrites the first name byte with 0xE5, so only the other ten can be
        // compared.
        if (r[0] == 0xE5 && std::memcmp(r + 1, "LDNOTE TXT", 10) == 0) old = r;
    }
    ASSERT_NE(old, nullptr);
    uint16_t oldFirst = static_cast<uint16_t>(old[26] | old[27] << 8);
    EXPECT_EQ(fat12(oldFirst), 0);
    // Data starts at sector 33 with cluster 2, one sector each: cluster 5 would be sector 36.
    const char* data = reinterpret_cast<const char*>(image.data()) + (33 + oldFirst - 2) * 512;
    EXPECT_EQ(std::string(data, 13), "An old note t");

    // The fragmented file's chain jumps at least twice.
    const uint8_t* frag = rootRecord("FRAGMENTBIN");
    ASSERT_NE(frag, nullptr);
    int jumps = 0, length = 1;
    // length starts at 1 for the first cluster, and values from 0xFF8 end the chain. A chain 5, 6,
    // 9 would count one jump and length 3.
    for (uint16_t c = static_cast<uint16_t>(frag[26] | frag[27] << 8); fat12(c) < 0xFF8; c = fat12(c), ++length)
        if (fat12(c) != c + 1) ++jumps;
    EXPECT_GE(jumps, 2);
    EXPECT_EQ(length, 7);
}

}  // namespace

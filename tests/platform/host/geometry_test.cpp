// Volumes without a usable boot sector: --geometry's forms, the standard
// floppies read from their media byte, and the search for a geometry, on
// the images of tests/images/mk-geometry.sh (each beside a copy whose boot
// sector is zeroed).
#include "platform/host/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "format/bytes.h"
#include "platform/dpb.h"
#include "platform/host/cmdline.h"
#include "platform/host/drives.h"
#include "support/fixtures.h"

namespace {

// Each accepted text goes through parseLayout and layoutText, and the text that comes out is
// parsed and printed a second time, so the printed form must be valid input that reproduces
// itself. A refused text is judged by a piece of its error message only.
TEST(GeometryLayout, NamedFormatsAndFields) {
    struct Case {
        const char* text;
        bool ok;
        const char* fields;  // layoutText of the result, or a piece of the error
    };
    // Expected texts also pin the defaults: with only sectors and fatsz given, bps=512, spc=1,
    // res=1, fats=2, root=224 and hidden=0 are filled in, while media is printed only if it was
    // given or comes with a named format. With sectors=2880 and fatsz=1 the volume would have
    // 2880-1-2-14 = 2863 clusters, but a 512-byte FAT has room for just 341 twelve-bit entries,
    // hence the refusal.
    const Case cases[] = {
        {"1440K", true, "bps=512,spc=1,res=1,fats=2,root=224,sectors=2880,fatsz=9,hidden=0,media=F0"},
        {"360k", true, "bps=512,spc=2,res=1,fats=2,root=112,sectors=720,fatsz=2,hidden=0,media=FD"},
        {"160K", true, "bps=512,spc=1,res=1,fats=2,root=64,sectors=320,fatsz=1,hidden=0,media=FE"},
        {"1232K", true, "bps=1024,spc=1,res=1,fats=2,root=192,sectors=1232,fatsz=2,hidden=0,media=FE"},
        {"bps=512,spc=4,res=1,fats=2,root=512,sectors=65536,fatsz=64,hidden=0", true,
         "bps=512,spc=4,res=1,fats=2,root=512,sectors=65536,fatsz=64,hidden=0"},
        {"sectors=2880,fatsz=9", true, "bps=512,spc=1,res=1,fats=2,root=224,sectors=2880,fatsz=9,hidden=0"},
        {"sectors=2880,fatsz=9,media=f9", true, "bps=512,spc=1,res=1,fats=2,root=224,sectors=2880,fatsz=9,hidden=0,media=F9"},
        {"bps=2048,spc=2,res=2,root=512,sectors=16384,fatsz=8,hidden=63", true,
         "bps=2048,spc=2,res=2,fats=2,root=512,sectors=16384,fatsz=8,hidden=63"},
        {"1400K", false, "neither a format"},
        {"sectors=2880", false, "needs sectors=N and fatsz=N"},
        {"sectors=2880,fatsz=1", false, "makes no FAT12/FAT16 volume"},
        {"bps=500,sectors=2880,fatsz=9", false, "wants 512, 1024, 2048 or 4096"},
        {"spc=3,sectors=2880,fatsz=9", false, "power of two"},
        {"spc=256,sectors=2880,fatsz=9", false, "power of two"},
        {"fats=0,sectors=2880,fatsz=9", false, "1 to 4"},
        {"heads=2,sectors=2880,fatsz=9", false, "names no field"},
        {"sectors=12x,fatsz=9", false, "decimal number"},
        {"sectors=2880,fatsz=9,media=12", false, "no media byte"},
    };
    for (const Case& c : cases) {
        hostgeom::Layout s;
        std::string error;
        ASSERT_EQ(hostgeom::parseLayout(c.text, s, error), c.ok) << c.text << ": " << error;
        if (c.ok) {
            EXPECT_EQ(hostgeom::layoutText(s), c.fields) << c.text;
            // The text given back reads as the same geometry.
            hostgeom::Layout again;
            ASSERT_TRUE(hostgeom::parseLayout(hostgeom::layoutText(s), again, error)) << error;
            EXPECT_EQ(hostgeom::layoutText(again), c.fields);
        } else {
            EXPECT_NE(error.find(c.fields), std::string::npos) << c.text << ": " << error;
        }
    }
}

TEST(GeometryLayout, GivenBeforeAnImageOrAfterItsDriveOption) {
    // Stands in for the file system, so the parse doesn't depend on the directory the test runs
    // in. "b:" is not among its files, so that case can pass only if the pending geometry makes it
    // an image.
    auto exists = [](const std::string& p) { return p == "a.img" || p == "b.img"; };
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* mounts;  // "path=geometry" per mount, ' ' separated
    };
    // The rule behind the rows: a geometry directly after --drive belongs to that drive's image,
    // otherwise it waits for the next plain image argument. An option in between, such as
    // --read-only, breaks the tie to the drive, and a later --drive doesn't take up a waiting
    // geometry. One left without an image, or followed by a second one, is status 2.
    const Case cases[] = {
        {{"--geometry", "360K", "a.img", "b.img"}, 0, "a.img=360K b.img="},
        {{"a.img", "--geometry=720K", "b.img"}, 0, "a.img= b.img=720K"},
        {{"--drive", "C=a.img", "--geometry", "1440K", "b.img"}, 0, "a.img=1440K b.img="},
        {{"--drive", "C=a.img", "--read-only", "--geometry", "1440K", "b.img"}, 0, "a.img= b.img=1440K"},
        {{"--geometry", "360K", "--drive", "C=a.img", "b.img"}, 0, "a.img= b.img=360K"},
        {{"--geometry", "360K", "b:"}, 0, "b:=360K"},  // a geometry's image is never the DRIVE argument
        {{"a.img", "--geometry", "360K"}, 2, ""},
        {{"--geometry", "360K", "--geometry", "720K", "a.img"}, 2, ""},
        {{"--geometry", "999K", "a.img"}, 2, ""},
    };
    for (const Case& c : cases) {
        cmdline::Options o;
        std::string error;
        ASSERT_EQ(cmdline::parse(c.args, exists, o, error), c.status) << c.args[0] << " " << error;
        if (c.status != 0) continue;
        std::string got;
        // A mount without a geometry still prints its '=', so "a.img=360K b.img=" also proves that
        // b.img got none.
        for (const auto& m : o.mounts) got += (got.empty() ? "" : " ") + m.path + "=" + m.geometry;
        EXPECT_EQ(got, c.mounts);
        cmdline::Options back;
        ASSERT_TRUE(cmdline::decode(cmdline::encode(o), back));
        std::string again;
        for (const auto& m : back.mounts) again += (again.empty() ? "" : " ") + m.path + "=" + m.geometry;
        EXPECT_EQ(again, c.mounts) << "handed from the loader to the editor";
    }
    // exists() denies x.img and the parse still succeeds, so a missing file is not a command-line
    // error here.
    cmdline::Options o;
    std::string error;
    ASSERT_EQ(cmdline::parse({"--find-geometry", "x.img"}, exists, o, error), 0);
    EXPECT_EQ(o.findGeometry, "x.img");
}

// ---- The images ----

struct Volume {
    std::string name, geometry;  // the original boot sector's, as --geometry takes it
};

// Reads pairs of words split by white space, which works because a geometry text has no spaces in
// it. A name without a geometry at the end of the list is dropped.
std::vector<Volume> volumes() {
    std::vector<Volume> out;
    const std::vector<unsigned char> text = fixtures::readFile(fixtures::testImage("geometry.list"));
    std::istringstream in(std::string(text.begin(), text.end()));
    Volume v;
    while (in >> v.name >> v.geometry) out.push_back(v);
    return out;
}

// The mounted drives are state shared by the whole process, so they are cleared on both sides of a
// test; otherwise a drive left by another test could answer for this one.
struct NoBootSector : testing::Test {
    void SetUp() override { hostdrives::unmountAll(); }
    void TearDown() override { hostdrives::unmountAll(); }
    static bool mount(const std::string& path, int drive, const std::string& geometry, std::string* notice = nullptr) {
        hostdrives::MountRequest r;
        r.path = path;
        r.drive = drive;
        // The images are shared between tests, and a read-only mount keeps them unchanged.
        r.readOnly = true;
        r.geometry = geometry;
        std::string error, n;
        const bool ok = hostdrives::mountImage(r, &error, &n);
        EXPECT_TRUE(ok) << path << ": " << error;
        if (notice) *notice = n;
        return ok;
    }
    // The bytes of a drive from `first` to sector `end` (its FATs, its root).
    static std::vector<uint8_t> sectors(int drive, uint32_t first, uint32_t end) {
        // The size comes from the drive, so the same helper serves volumes with sectors of 512
        // bytes and of 2048. `end` is exclusive and must not be below `first`, since the unsigned
        // difference would wrap.
        const uint16_t bps = hostdrives::sectorSize(drive);
        std::vector<uint8_t> out(static_cast<size_t>(end - first) * bps);
        // One failed read discards everything: the caller gets an empty vector, never a partly
        // filled one.
        for (uint32_t s = first; s < end; ++s)
            if (hostdrives::readSectors(drive, s, 1, out.data() + static_cast<size_t>(s - first) * bps) != 0) return {};
        return out;
    }
    // The same volume on drives a (its original) and b: the same parameter
    // block, the same FAT copies and root directory, the same first
    // cluster of every subdirectory of the root.
    static void expectSameVolume(int a, int b, const std::string& what) {
        // The ASSERTs in this helper leave only the helper; the calling test goes on with its next
        // statement.
        uint8_t da[plat::kDpbSize], db[plat::kDpbSize];
        ASSERT_TRUE(hostdrives::getDpb(a, da)) << what;
        ASSERT_TRUE(hostdrives::getDpb(b, db)) << what << ": the drive is invalid";
        da[0] = da[1] = db[0] = db[1] = 0;  // drive and unit numbers
        EXPECT_EQ(0, std::memcmp(da, db, plat::kDpbSize)) << what;
        const auto p = plat::decodeDpb(da, 5);
        // For a 1440K floppy this is sectors 1 to 32: two FATs of 9 sectors, then 224 entries of
        // 32 bytes in 14 sectors, with data starting at 33.
        const auto root = sectors(a, p.reservedSectors, p.firstDataSector);
        // Two failed reads would give two empty vectors, which compare equal below.
        ASSERT_FALSE(root.empty()) << what;
        EXPECT_EQ(root, sectors(b, p.reservedSectors, p.firstDataSector)) << what;
        const uint32_t spc = p.highestSectorInCluster + 1u;
        // The buffer starts at the first FAT, so the root's offset is relative to the reserved
        // sectors: (19-1)*512 = 9216 on a 1440K floppy.
        for (size_t r = (p.firstDirSector - p.reservedSectors) * size_t{p.bytesPerSector}; r + 32 <= root.size(); r += 32) {
            // Skips unused and deleted entries and whatever is not a directory. The mask takes in
            // the volume label bit as well, so a long name entry (attribute 0x0F, which masks to
            // 0x08) is passed over too.
            if (root[r] == 0 || root[r] == 0xE5 || (root[r + 11] & 0x18) != 0x10) continue;
            const uint32_t c = fatfmt::le16(&root[r + 26]);
            // Cluster numbers start at 2. On a 360K floppy data begins at sector 12 with two
            // sectors per cluster, so cluster 3 is at 12+(3-2)*2 = 14.
            const uint32_t s = p.firstDataSector + (c - 2) * spc;
            EXPECT_EQ(sectors(a, s, s + spc), sectors(b, s, s + spc)) << what << " cluster " << c;
        }
    }
};

TEST_F(NoBootSector, ZeroedImagesOpenWithTheirGeometry) {
    const auto all = volumes();
    // A short or empty list would let the loop below pass without having checked much.
    ASSERT_GE(all.size(), 12u);
    for (const Volume& v : all) {
        REQUIRE_TEST_IMAGE(original, "geo-" + v.name + ".img");
        REQUIRE_TEST_IMAGE(zeroed, "geo-" + v.name + "-zeroed.img");
        // Drives 0 and 1 are used again for every volume, so the previous pair has to go first.
        hostdrives::unmountAll();
        ASSERT_TRUE(mount(original, 0, ""));
        std::string notice;
        ASSERT_TRUE(mount(zeroed, 1, v.geometry, &notice));
        EXPECT_NE(notice.find("(--geometry)"), std::string::npos) << v.name << ": " << notice;
        expectSameVolume(0, 1, v.name + " with --geometry");
        // The boot sector itself reads as it is: zeros.
        uint8_t s0[4096];
        // One sector may be longer than 512 bytes, so the buffer holds 4096, the largest size
        // --geometry accepts.
        ASSERT_EQ(hostdrives::readSectors(1, 0, 1, s0), 0);
        EXPECT_EQ(std::count(s0, s0 + 512, 0), 512) << v.name;
    }
}

TEST_F(NoBootSector, TheFirstCandidateFoundIsTheTrueGeometry) {
    for (const Volume& v : volumes()) {
        REQUIRE_TEST_IMAGE(original, "geo-" + v.name + ".img");
        REQUIRE_TEST_IMAGE(zeroed, "geo-" + v.name + "-zeroed.img");
        std::string report;
        ASSERT_EQ(hostgeom::findGeometryReport(zeroed, report), 0) << v.name << ": " << report;
        const size_t at = report.find("1. --geometry ");
        ASSERT_NE(at, std::string::npos) << report;
        // The searched text is 14 characters long, so the geometry starts at at+14 and runs to the
        // next space or line end.
        const std::string first = report.substr(at + 14, report.find_first_of(" \n", at + 14) - at - 14);
        if (v.name == "s2048") {
            // 2048-byte sectors lay the volume out as 512-byte ones of four
            // times the counts would: both are found, the 512-byte reading first.
            EXPECT_NE(report.find("--geometry " + v.geometry), std::string::npos) << report;
        } else {
            EXPECT_EQ(first, v.geometry) << v.name << ":\n" << report;
        }
        // Whichever it is, the volume opens with it as the original does.
        hostdrives::unmountAll();
        ASSERT_TRUE(mount(original, 0, ""));
        ASSERT_TRUE(mount(zeroed, 1, first));
        if (v.name == "s2048") {
            uint8_t d[plat::kDpbSize];
            ASSERT_TRUE(hostdrives::getDpb(1, d));
            // Sectors 1 to 8191 of 2048 bytes and 4 to 32767 of 512 bytes both span bytes 2048 to
            // 16777215. The parameter blocks differ between the two readings, so expectSameVolume
            // can't be used here.
            EXPECT_EQ(sectors(0, 1, 8192), sectors(1, 4, 32768)) << "the same bytes past the boot sector";
        } else {
            expectSameVolume(0, 1, v.name + " with the first candidate");
        }
        EXPECT_NE(report.find("root directory at sector"), std::string::npos) << report;
        EXPECT_NE(report.find("subdirectory DOCS at cluster"), std::string::npos) << report;
    }
}

TEST_F(NoBootSector, StandardFloppiesOpenFromTheirMediaByte) {
    const char* floppies[] = {"160k", "180k", "320k", "360k", "720k", "1200k", "1440k", "2880k"};
    for (const char* name : floppies) {
        REQUIRE_TEST_IMAGE(original, std::string("geo-") + name + ".img");
        REQUIRE_TEST_IMAGE(zeroed, std::string("geo-") + name + "-zeroed.img");
        hostdrives::unmountAll();
        ASSERT_TRUE(mount(original, 0, ""));
        std::string notice;
        // With no geometry given and no usable boot sector, the drive layer has only the image's
        // size and its FAT to go by.
        ASSERT_TRUE(mount(zeroed, 1, "", &notice));
        std::string upper = name;
        upper.back() = 'K';
        EXPECT_NE(notice.find("no parameter block in its boot sector: read as a " + upper + " floppy (media byte"),
                  std::string::npos)
            << name << ": " << notice;
        // rfind with position 0 matches only at the start, so the notice must begin with the
        // image's path.
        EXPECT_EQ(notice.rfind(zeroed + ": ", 0), 0u) << notice;
        expectSameVolume(0, 1, name);
    }
}

TEST_F(NoBootSector, OnlyAStandardSizeWithItsMediaByteIsTaken) {
    struct Case {
        const char* image;
        size_t fatByte;  // a byte of the image to change (0: none)
        uint8_t value;
    };
    // With one reserved sector of 512 bytes, the first FAT starts at byte 512 with the media byte,
    // and 514 is its third byte.
    const Case cases[] = {
        {"geo-fat16-zeroed.img", 0, 0},        // no floppy size
        {"geo-1440k-zeroed.img", 512, 0xF9},   // a 720K media byte on a 1.44M image
        {"geo-360k-zeroed.img", 514, 0x00},    // no 0xFF after the media byte
    };
    for (const Case& c : cases) {
        REQUIRE_TEST_IMAGE(src, c.image);
        fixtures::TempFile copy(std::string("nobpb-") + c.image);
        std::vector<unsigned char> bytes = fixtures::readFile(src);
        if (c.fatByte) bytes[c.fatByte] = c.value;
        {
            // The inner scope closes the stream, so the bytes are in the file before it is
            // mounted.
            std::ofstream out(copy.path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        hostdrives::unmountAll();
        std::string notice;
        // The mount itself succeeds; what is missing is the parameter block, so getDpb fails, and
        // the empty notice shows that no floppy format was assumed.
        ASSERT_TRUE(mount(copy.path, 0, "", &notice));
        uint8_t d[plat::kDpbSize];
        EXPECT_FALSE(hostdrives::getDpb(0, d)) << c.image;
        EXPECT_EQ(notice, "") << c.image;
    }
}

}  // namespace

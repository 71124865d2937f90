// The sector editor on the shared fixture images: the drive read as the
// start-up reads it, then owners, sizes, chain moves, and changes checked
// with mtools and fsck.fat.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <fstream>

#include "support/fixtures.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"
#include "sector/sector_editor.h"

namespace {

namespace key {
constexpr uint16_t right = 0x4D00, enter = 0x1C0D;
constexpr uint16_t f(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
constexpr uint16_t shiftF(int n) { return static_cast<uint16_t>((0x53 + n) << 8); }
constexpr uint16_t ctrlF(int n) { return static_cast<uint16_t>((0x5D + n) << 8); }
}  // namespace key

long idlePolls = 0;

// Ends a run once the keys are used up and the editor has polled a while.
bool endWhenIdle(plat::FakePlatform&) {
    if (++idlePolls > 20000) throw plat::FakeKeysExhausted{};
    return false;
}

// A fixture image as the start-up opens it.
struct ImageRig {
    plat::FakeScope scope;
    plat::FakePlatform& f;
    disk::DriveSession session;
    disk::DriveParams& dp = session.dp;
    disk::FatTable& fat = session.fat;
    int& drive = session.drive;
    uint32_t sector = 0;

    explicit ImageRig(const std::string& path) : f(scope.fake) {
        screen::startScreen();
        sector::resetGlobals();
        drive = f.addDrive(fixtures::readFile(path));
        EXPECT_EQ(disk::getDriveParams(drive, dp), 1);
        disk::allocateFat(dp, fat);
        EXPECT_GE(disk::readFat(drive, dp, fat), 0);
        EXPECT_TRUE(disk::sizeWorkAreas(session));
        f.onEmpty = endWhenIdle;
    }
    void run() {
        idlePolls = 0;
        try {
            sector::runSectorEditor(session, sector);
        } catch (const plat::FakeKeysExhausted&) {
        }
    }
    std::string reportLine(int line) const { return f.textAt(24, 15 + line, 30); }
    // The drive's bytes in a temporary file, for the outside tools.
    std::string save(const std::string& name) const {
        std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
        std::ofstream out(path, std::ios::binary);
        const auto& data = f.drives[static_cast<size_t>(drive)].data;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path;
    }
};

std::string padded(std::string s) {
    s.resize(30, ' ');
    return s;
}

TEST(SectorImages, OwnerNamesWhatTheDirectoriesHold) {
    REQUIRE_IMAGE(path, "floppy144.img");
    struct Case {
        const char* name;
        uint32_t sector;  // 33 + cluster - 2
        std::string first, second;
    } cases[] = {
        {"README.TXT, cluster 2", 33, SJS("このｾｸﾀ はREADME  .TXT (file) "), SJS("に属します")},
        {"BIGFILE.BIN inside its chain, cluster 40", 71, SJS("このｾｸﾀ はBIGFILE .BIN (file) "), SJS("に属します")},
        {"DOC's second cluster, 95", 126, SJS("このｾｸﾀ はDOC          <dir>  "), SJS("に属します")},
        {"a file two levels down, cluster 16", 47, SJS("このｾｸﾀ はNOTES   .TXT (file) "), SJS("に属します")},
        {"FRAGD's second run, cluster 81", 112, SJS("このｾｸﾀ はFRAGD   .BIN (file) "), SJS("に属します")},
        {"a free cluster, 1000", 1031, SJS("このｾｸﾀ は何にも属しません"), ""},
        {"the root directory", 20, SJS("このｾｸﾀ はルートディレクトリ領域です"), ""},
    };
    for (const auto& c : cases) {
        ImageRig r(path);
        r.sector = c.sector;
        r.f.pushKey(key::shiftF(10), 1);
        r.run();
        EXPECT_EQ(r.reportLine(0), padded(c.first)) << c.name;
        if (!c.second.empty()) {
            EXPECT_EQ(r.reportLine(1), padded(c.second)) << c.name;
        }
    }
}

TEST(SectorImages, SizesAndChainMoves) {
    {
        REQUIRE_IMAGE(path, "fat16-32m.img");
        // MAIN.C: clusters 7-8 of 4 sectors from 164; the third sector of
        // its second cluster is 190.
        ImageRig r(path);
        r.sector = 190;
        r.f.pushKey(key::shiftF(7), 1);
        r.run();
        EXPECT_EQ(r.reportLine(1), padded(SJS("のサイズは3584 です。")));
    }
    REQUIRE_IMAGE(path, "floppy144.img");
    // FRAGD.BIN: 71-76 then 81-86. From its cluster 76 the chain leads to 81.
    ImageRig r(path);
    r.sector = 33 + 76 - 2;
    r.f.pushKey(key::shiftF(2), 1);
    r.f.pushKey(key::shiftF(7), 1);
    r.run();
    EXPECT_EQ(r.sector, 33u + 81 - 2);
    EXPECT_EQ(r.reportLine(1), padded(SJS("のサイズは3584 です。")));  // 7 clusters of 512
    ImageRig back(path);
    back.sector = 33 + 81 - 2;
    back.f.pushKey(key::shiftF(3), 1);
    back.run();
    EXPECT_EQ(back.sector, 33u + 76 - 2);
}

TEST(SectorImages, TwoKilobyteSectors) {
    REQUIRE_IMAGE(path, "fat16-big-sector.img");
    // BIG.BIN: clusters 3-12 of two 2048-byte sectors from sector 28; its
    // record 100 ("... R=000100 ...") has the text at byte 3211, which is
    // sector 29, offset 0x48B.
    ImageRig r(path);
    r.f.pushKey(key::f(5));
    r.f.pushText("R=000100");
    r.f.pushKey(key::enter);
    r.f.pushChar('y');  // nothing typed behind: a waiting key would stop the search
    r.run();
    EXPECT_EQ(r.sector, 29u);
    EXPECT_EQ(r.f.textAt(1, 7, 4), "0480");
    EXPECT_EQ(r.f.textAt(48, 4, 4), "EDIT");
    EXPECT_EQ(r.f.attrAt(6 + 3 * 11, 7), 0xE1);
    r.f.pushKey(key::shiftF(7), 1);
    r.run();  // VIEW again, on sector 29: the second of cluster 3
    EXPECT_EQ(r.reportLine(1), padded(SJS("のサイズは4096 です。")));

    ImageRig v(path);
    v.sector = 29;
    v.f.pushKey(key::right);
    v.f.pushKey(key::shiftF(10), 1);
    v.run();
    EXPECT_EQ(v.f.textAt(1, 7, 4), "0700");  // 128 rows: the last 15 but one
    EXPECT_EQ(v.reportLine(0), padded(SJS("このｾｸﾀ はBIG     .BIN (file) ")));
}

TEST(SectorImages, ChangesTheToolsAgreeWith) {
    REQUIRE_IMAGE(path, "floppy144.img");
    // HELLO.TXT ("Hello, world!\r\n") lies in cluster 3, sector 34.
    ImageRig r(path);  // untouched, to compare with
    // Edit "H" into "J" in hexadecimal, write with F7.
    ImageRig e(path);
    e.sector = 34;
    e.f.pushKey(key::f(1));
    e.f.pushKey(key::enter);
    e.f.pushText("4A");
    e.f.pushKey(key::enter);
    e.f.pushKey(key::f(7));
    e.f.pushChar('y');
    e.run();
    std::string saved = e.save("sector-edit.img");
    std::string out;
    ASSERT_EQ(fixtures::run("mtype -i " + saved + " ::HELLO.TXT", &out), 0);
    EXPECT_EQ(out, "Jello, world!\r\n");
    EXPECT_EQ(fixtures::run("fsck.fat -n " + saved + " >/dev/null 2>&1"), 0);
    std::remove(saved.c_str());

    // Import a host file of one sector over HELLO.TXT's data.
    ImageRig i(path);
    std::string data = "Imported text!\r\n";
    data.resize(512, '#');
    i.f.files["import.bin"].data.assign(data.begin(), data.end());
    i.sector = 34;
    i.f.pushKey(key::ctrlF(3), 4);
    i.f.pushText("import.bin");
    i.f.pushKey(key::enter);
    i.run();
    saved = i.save("sector-import.img");
    out.clear();
    ASSERT_EQ(fixtures::run("mtype -i " + saved + " ::HELLO.TXT", &out), 0);
    EXPECT_EQ(out, "Imported text!\r");  // the file's 15 bytes
    EXPECT_EQ(fixtures::run("fsck.fat -n " + saved + " >/dev/null 2>&1"), 0);
    std::remove(saved.c_str());

    // Export the first four data sectors to a file on the drive itself
    // (A:), which the file services write through the same sectors; the
    // FAT the editor holds is read again afterwards.
    ImageRig x(path);
    x.sector = 33;
    x.f.pushKey(key::ctrlF(2), 4);
    x.f.pushText("21");
    x.f.pushChar(0x0D);
    x.f.pushText("24");
    x.f.pushChar(0x0D);
    x.f.pushText("A:\\EXPORT.BIN");
    x.f.pushKey(key::enter);
    x.run();
    uint16_t freeBefore = disk::countFreeClusters(r.fat);
    EXPECT_EQ(disk::countFreeClusters(x.fat), freeBefore - 4);
    saved = x.save("sector-export.img");
    std::string exported = ::testing::TempDir() + std::to_string(::getpid()) + "-sector-export.bin";
    ASSERT_EQ(fixtures::run("mcopy -n -i " + saved + " ::EXPORT.BIN " + exported), 0);
    std::vector<unsigned char> got = fixtures::readFile(exported);
    std::vector<unsigned char> image = fixtures::readFile(path);
    ASSERT_EQ(got.size(), 4u * 512);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + 33 * 512));
    EXPECT_EQ(fixtures::run("fsck.fat -n " + saved + " >/dev/null 2>&1"), 0);
    std::remove(saved.c_str());
    std::remove(exported.c_str());
}

}  // namespace

// A small FAT12 volume on the fake machine with the directory editor around
// it: records of every class in the root, a subdirectory of two clusters
// with a subdirectory of its own, and the key words the tests type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bios_keys.h"

#include "directory/dir_internal.h"
#include "directory/directory_editor.h"
#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "support/testvolume.h"
#include "platform/fake.h"
#include "support/idle_keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "shell/loader.h"
#include "shell/main_menu.h"

namespace dirrig {

namespace key = ::bioskey;

// The date and time words of a stamp.
constexpr uint16_t dosDate(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
constexpr uint16_t dosTime(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }

// A 32-byte record built field by field.
inline disk::DirEntry record(const char* name11, uint8_t attributes, uint16_t cluster = 0, uint32_t size = 0,
                             uint16_t date = 0, uint16_t time = 0) {
    disk::DirEntry r{};
    std::memcpy(r.name, name11, 8);
    std::memcpy(r.extension, name11 + 8, 3);
    r.attributes = attributes;
    r.firstCluster = cluster;
    r.size = size;
    r.date = date;
    r.time = time;
    return r;
}

// A long-name record: order byte, checksum and up to 13 units (the rest
// 0x0000 then 0xFFFF as a writer of long names leaves them).
inline disk::DirEntry longName(uint8_t order, uint8_t checksum, const std::vector<uint16_t>& units) {
    disk::DirEntry r{};
    uint8_t* b = reinterpret_cast<uint8_t*>(&r);
    b[0] = order;
    b[11] = 0x0F;
    b[13] = checksum;
    static const int places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int i = 0; i < 13; ++i) {
        uint16_t u = i < static_cast<int>(units.size()) ? units[static_cast<size_t>(i)]
                     : i == static_cast<int>(units.size()) ? 0x0000 : 0xFFFF;
        b[places[i]] = static_cast<uint8_t>(u);
        b[places[i] + 1] = static_cast<uint8_t>(u >> 8);
    }
    return r;
}

inline std::vector<uint16_t> units(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Layout (floppy geometry: 512-byte sectors, one sector per cluster, 224
// root records, clusters 2-2848):
//   root 0 volume label TESTVOL, 1 README.TXT (cluster 2, 100 bytes),
//   2 DOC (directory, clusters 3 -> 10), 3 a deleted file (cluster 20),
//   4-5 the long name "Long name example" of 6 LONGNA~1.TXT (cluster 4),
//   7 HIDDEN.SYS (0x26, cluster 5), 8 a name stored with 0x05 (cluster 6);
//   DOC: ".", "..", SUB (directory, cluster 11), then files F00 .. F19 (no
//   clusters) over its two clusters; SUB: ".", "..", NOTE.TXT (cluster 12).
struct Rig {
    plat::FakeScope scope;
    plat::FakePlatform& f;
    testvol::Geometry g;
    disk::DriveSession session;
    disk::DirectoryPosition position;
    bool finished = false;  // the editor returned (rather than running out of keys)

    explicit Rig(int rows = 25, int columns = 80, bool build = true)
        : scope(static_cast<uint16_t>(columns), static_cast<uint8_t>(rows)), f(scope.fake) {
        screen::startScreen();
        // As the main menu lends them.
        directory::setShellServices({[] { return shell::findLoader() != nullptr; }, shell::saveReturnState,
                                     shell::runCommand, shell::bannerText});
        if (build) mount(standardVolume());
    }

    std::vector<uint8_t> standardVolume() {
        std::vector<uint8_t> img = testvol::makeVolume(g);
        auto put = [&](size_t at, const disk::DirEntry& r) { std::memcpy(img.data() + at, &r, 32); };
        const uint16_t d = dosDate(1999, 3, 5), t = dosTime(9, 5, 0);
        put(testvol::rootSlot(g, 0), record("TESTVOL    ", 0x08, 0, 0, d, t));
        put(testvol::rootSlot(g, 1), record("README  TXT", 0x20, 2, 100, d, t));
        put(testvol::rootSlot(g, 2), record("DOC        ", 0x10, 3, 0, d, t));
        put(testvol::rootSlot(g, 3), record("\xE5" "ELETED TXT", 0x20, 20, 600, d, t));
        const disk::DirEntry alias = record("LONGNA~1TXT", 0x20, 4, 60, d, t);
        const uint8_t sum = directory::shortNameChecksum(alias.name);
        put(testvol::rootSlot(g, 4), longName(0x42, sum, units("ample")));
        put(testvol::rootSlot(g, 5), longName(0x01, sum, units("Long name ex")));
        put(testvol::rootSlot(g, 6), alias);
        put(testvol::rootSlot(g, 7), record("HIDDEN  SYS", 0x26, 5, 50, d, t));
        put(testvol::rootSlot(g, 8), record("\x05" "BC     TXT", 0x20, 6, 10, d, t));
        for (uint16_t c : {2, 4, 5, 6, 11, 12}) testvol::setFat(img, g, c, 0xFFF);
        testvol::setFat(img, g, 3, 10);
        testvol::setFat(img, g, 10, 0xFFF);
        // DOC over clusters 3 and 10 (16 records each).
        auto docSlot = [&](int i) { return testvol::clusterSlot(g, i < 16 ? 3 : 10, i % 16); };
        put(docSlot(0), record(".          ", 0x10, 3, 0, d, t));
        put(docSlot(1), record("..         ", 0x10, 0, 0, d, t));
        put(docSlot(2), record("SUB        ", 0x10, 11, 0, d, t));
        for (int i = 0; i < 20; ++i) {
            char n[12];
            std::snprintf(n, sizeof n, "F%02d     TXT", i);
            put(docSlot(3 + i), record(n, 0x20, 0, 0, d, t));
        }
        put(testvol::clusterSlot(g, 11, 0), record(".          ", 0x10, 11, 0, d, t));
        put(testvol::clusterSlot(g, 11, 1), record("..         ", 0x10, 3, 0, d, t));
        put(testvol::clusterSlot(g, 11, 2), record("NOTE    TXT", 0x20, 12, 5, d, t));
        return img;
    }

    // Puts a volume on drive 0 and loads its parameters and FAT as the menu does.
    void mount(std::vector<uint8_t> img) {
        f.drives.clear();
        session.drive = f.addDrive(std::move(img));
        EXPECT_EQ(disk::getDriveParams(session.drive, session.dp), 1);
        disk::allocateFat(session.dp, session.fat);
        disk::readFat(session.drive, session.dp, session.fat);
        EXPECT_TRUE(disk::sizeWorkAreas(session));
    }

    std::vector<uint8_t>& image() { return f.drives[static_cast<size_t>(session.drive)].data; }
    uint8_t* rootRecord(int slot) { return image().data() + testvol::rootSlot(g, slot); }

    void key(uint16_t word, uint8_t shift = 0) { f.pushKey(word, shift); }
    void chr(uint8_t c, uint8_t shift = 0) { f.pushChar(c, shift); }
    void text(const std::string& cp932) { f.pushText(cp932); }
    // Runs the editor on the queued keys; it stops where the keys run out.
    void run();

    std::string at(int x, int y, int n) const { return f.textAt(x, y, n); }
    uint8_t attr(int x, int y) const { return f.attrAt(x, y); }
    int beeps() const { return static_cast<int>(std::count(f.out.begin(), f.out.end(), '\a')); }
    // The list row the cursor bar lies on (-1 when none): the row of list
    // rows 5 .. H-3 whose column 2 has a selected colour (background not blue).
    int cursorRow() const {
        for (int y = 5; y <= screen::usableRows - 3; ++y)
            if ((attr(2, y) & 0xF0) != 0x10) return y;
        return -1;
    }
};


inline void Rig::run() {
    idlekeys::reset();
    if (!f.onEmpty) f.onEmpty = idlekeys::endWhenIdle;
    finished = false;
    try {
        directory::runDirectoryEditor(session, position);
        finished = true;
    } catch (const plat::FakeKeysExhausted&) {
    }
}

// An editor state opened over the rig's drive without the key loop, for
// driving single operations.
struct Opened {
    disk::DirectoryImage image;
    directory::DirectoryEditorState e;
    Opened(Rig& rig) { directory::openEditor(e, rig.session, rig.position, image); }
};

}  // namespace dirrig

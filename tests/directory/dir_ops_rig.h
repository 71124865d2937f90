// A fixture image on the fake machine with the directory editor opened on
// one of its directories, for driving the record commands, field edits,
// copy and clean directly, and reading what their boxes say.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "directory/dir_internal.h"
#include "directory/dir_ops.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "format/fatfmt.h"
#include "platform/fake.h"
#include "platform/files_support.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "support/bios_keys.h"
#include "support/fixtures.h"

namespace opsrig {

namespace key = ::bioskey;

struct Rig {
    plat::FakeScope scope;
    plat::FakePlatform& f = scope.fake;
    disk::DriveSession session;
    disk::DirectoryPosition position;
    std::unique_ptr<disk::DirectoryImage> image = std::make_unique<disk::DirectoryImage>();
    directory::DirectoryEditorState e;
    bool opened = false;

    // Mounts the image file as drive A: and opens the editor on the
    // directory at cluster (0 = root) with the path given.
    Rig(const std::string& imagePath, fatfmt::Cluster cluster = 0, const char* path = "\\*.*") {
        screen::startScreen();
        std::vector<uint8_t> bytes = filetest::readHostFile(imagePath);
        if (bytes.empty()) return;
        session.drive = f.addDrive(std::move(bytes));
        if (disk::getDriveParams(session.drive, session.dp) != 1) return;
        disk::allocateFat(session.dp, session.fat);
        if (disk::readFat(session.drive, session.dp, session.fat) < 0) return;
        if (!disk::sizeWorkAreas(session)) return;
        std::strcpy(position.path, path);
        position.cluster = cluster;
        directory::openEditor(e, session, position, *image);
        opened = true;
    }

    std::vector<uint8_t>& disk() { return f.drives[static_cast<size_t>(session.drive)].data; }
    disk::DirEntry& record(int slot) { return image->entry[slot]; }
    uint16_t fat(fatfmt::Cluster cluster) const { return session.fat.entry[cluster]; }
    void at(int slot) { e.cursorSlot = slot; }

    void chr(char c) { f.pushChar(static_cast<uint8_t>(c)); }
    void text(const std::string& s) { f.pushText(s); }
    void key(uint16_t word) { f.pushKey(word); }

    // Runs a command on the queued keys. true when it returned; false when it
    // stopped waiting for a key the script did not give (a box is still up).
    template <class Command>
    bool run(Command command) {
        try {
            command(e);
            return true;
        } catch (const plat::FakeKeysExhausted&) {
            return false;
        }
    }

    // The first line of the box at (23, row): question boxes at row 10,
    // reports at row 14.
    std::string boxLine(int row, int line = 1) const {
        return f.textAt(screen::originX + 24, screen::originY + row + line, 30);
    }
};

// The 12-bit FAT entry of a cluster in copy k of a floppy image.
inline uint16_t fat12OnDisk(const std::vector<uint8_t>& d, uint16_t cluster, int k = 0) {
    const size_t base = 512 + static_cast<size_t>(k) * 9 * 512;
    return fatfmt::getFatEntry(d.data() + base, 9 * 512, fatfmt::FatWidth::fat12, cluster);
}

}  // namespace opsrig

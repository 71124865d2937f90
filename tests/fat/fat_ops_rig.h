// The FAT editor on the sector editor's small FAT12 volume (see
// tests/sector/sector_rig.h: clusters 2-21 of 2 sectors, 5 -> 9 -> 7 is
// FILE.BIN, 12 -> 13 is DIR), with the editor's state kept for the tests.
#pragma once

#include <stdexcept>
#include <string>

#include "fat/fat_internal.h"
#include "platform/cp932.h"
#include "sector/sector_rig.h"
#include "support/idle_keys.h"

namespace opsrig {

// A UTF-8 text in code page 932, for texts held in tables.
inline std::string sj(const char* utf8) { return cp932::fromUtf8(utf8); }

namespace key = ::bioskey;

struct Ops : rig::Rig {
    fat::FatEditorState st;
    explicit Ops(int rows = 25) : rig::Rig(rows) {}

    // Runs the editor from start on the queued keys; it stops where they
    // run out (the state and the screen stay as they were then).
    void runFat(uint16_t start) {
        idlekeys::reset();
        if (!f.onEmpty) f.onEmpty = idlekeys::endWhenIdle;
        finished = false;
        try {
            if (!fat::setUpEditor(st, session, start)) return;
            while (!st.quit) fat::loopTurn(st);
            finished = true;
        } catch (const plat::FakeKeysExhausted&) {
        }
    }
    // Text typed into a box, then Enter.
    void answer(const std::string& text) {
        f.pushText(text);
        key(key::enter);
    }
    uint16_t cursor() const { return fat::cursorCluster(st); }
    // The table as it stands written to the disk, as an earlier run would
    // have left it (no unwritten changes); the write count starts again.
    void tableOnDisk() {
        if (disk::writeFat(0, session.dp, fat) < 0) throw std::runtime_error("FAT not written");
        f.drives[0].writes = 0;
    }
    // The first data sector of cluster c.
    static uint32_t sectorOf(fatfmt::Cluster c) { return (c - 2u) * 2u + 4u; }
    void badCluster(fatfmt::Cluster c, int which = 1) { f.drives[0].badSectors.insert(sectorOf(c) + static_cast<uint32_t>(which)); }
    // Line 1 of a box at (x, y) (design area).
    std::string boxText(int x, int y, int n) const { return at(x + 1, y + 1, n); }
};

}  // namespace opsrig

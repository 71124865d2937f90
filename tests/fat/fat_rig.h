// The FAT editor on the fake machine: a volume built in memory, mounted as
// the start-up mounts it, the editor's state kept for the test to look at,
// and the key words the tests type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bios_keys.h"

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "support/idle_keys.h"
#include "support/testvolume.h"
#include "fat/fat_internal.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace fatrig {

namespace key = ::bioskey;

using testvol::Geometry;

// 512-byte sectors, 2 per cluster, 1 reserved, 2 FATs of 1 sector, 16 root
// entries: FAT at 1-2, root at 3, data from 4; clusters 2-21 (12-bit).
inline Geometry small12() {
    Geometry g;
    g.sectorsPerCluster = 2;
    g.rootEntries = 16;
    g.sectorsPerFat = 1;
    g.media = 0xF8;
    g.totalSectors = 4 + 20 * 2;
    return g;
}

// One sector per cluster, clusters 2 .. highest, 12- or 16-bit as the
// cluster count decides.
inline Geometry withHighest(uint16_t highest, uint8_t fatCount = 2) {
    Geometry g;
    g.rootEntries = 16;
    g.media = 0xF8;
    g.fatCount = fatCount;
    const uint32_t clusters = static_cast<uint32_t>(highest) - 1;
    const bool fat16 = clusters + 1 >= 4087;
    const uint32_t bytes = fat16 ? 2 * (highest + 1u) : (3 * (highest + 1u) + 1) / 2;
    g.sectorsPerFat = static_cast<uint16_t>((bytes + 511) / 512);
    g.totalSectors = g.firstDataSector() + clusters;
    return g;
}

struct Rig;

namespace detail {
inline Rig* current = nullptr;
bool whenEmpty(plat::FakePlatform& f);
}  // namespace detail

struct Rig {
    plat::FakeScope scope;
    plat::FakePlatform& f;
    disk::DriveSession session;
    disk::DriveParams& dp = session.dp;
    disk::FatTable& fat = session.fat;
    Geometry g;
    fat::FatEditorState st;
    bool finished = false;   // the editor returned (rather than running out of keys)
    bool setUpFailed = false;
    // A box that waits for a key once the script is used up is recorded
    // (the whole screen) and answered with Esc: a report is closed, a
    // question answered no, an entry cancelled.
    bool dismissBoxes = true;
    std::vector<std::string> boxes;

    explicit Rig(Geometry geometry = small12(), int rows = 25, int columns = 80)
        : scope(static_cast<uint16_t>(columns), static_cast<uint8_t>(rows)), f(scope.fake), g(geometry) {
        screen::startScreen();
        viewers::resetPager();
        fat::allocationsLeft = -1;
        std::vector<uint8_t> img = testvol::makeVolume(g);
        session.drive = f.addDrive(std::move(img));
        EXPECT_EQ(disk::getDriveParams(session.drive, dp), 1);
        disk::allocateFat(dp, fat);
        EXPECT_GE(disk::readFat(session.drive, dp, fat), 0);
        EXPECT_TRUE(disk::sizeWorkAreas(session));
        detail::current = this;
        f.onEmpty = detail::whenEmpty;
    }
    ~Rig() {
        fat::allocationsLeft = -1;
        detail::current = nullptr;
    }

    std::vector<uint8_t>& image() { return f.drives[static_cast<size_t>(session.drive)].data; }
    // Links the clusters in order, the last one ending the chain.
    void chain(std::initializer_list<fatfmt::Cluster> clusters) {
        const fatfmt::Cluster* p = clusters.begin();
        for (size_t i = 0; i < clusters.size(); ++i)
            fat.entry[p[i]] = i + 1 < clusters.size() ? p[i + 1] : fat.endMark;
    }
    // Writes the in-memory FAT to the image as the disk layer does.
    void saveFat() { ASSERT_EQ(disk::writeFat(session.drive, dp, fat), 1); }

    void key(uint16_t word, uint8_t shift = 0) { f.pushKey(word, shift); }
    void keys(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) f.pushKey(w);
    }
    // Enter on the cursor's entry, the field cleared first (clear) or typed
    // into in insert mode, then the text and Enter.
    void typeEntry(const char* typed, bool clear = true) {
        key(key::enter);
        for (int i = 0; clear && i < 4; ++i) key(0x5300);  // Del
        text(typed);
        key(key::enter);
    }
    // Write (F7) answered with the given key.
    void write(char answer) {
        key(key::f(7));
        chr(static_cast<uint8_t>(answer));
    }
    void chr(uint8_t c, uint8_t shift = 0) { f.pushChar(c, shift); }
    void text(const std::string& bytes) {
        for (char c : bytes) f.pushChar(static_cast<uint8_t>(c));
    }
    // Starts the editor on the queued keys; it stops where they run out.
    void run(uint16_t start = 0) {
        setUpFailed = false;
        idlekeys::reset();
        finished = false;
        try {
            if (!fat::setUpEditor(st, session, start)) {
                setUpFailed = true;
                finished = true;
                return;
            }
            while (!st.quit) fat::loopTurn(st);
            finished = true;
        } catch (const plat::FakeKeysExhausted&) {
        }
    }
    // Goes on with the same editor on newly queued keys.
    void resume() {
        idlekeys::reset();
        finished = false;
        try {
            while (!st.quit) fat::loopTurn(st);
            finished = true;
        } catch (const plat::FakeKeysExhausted&) {
        }
    }

    // Design-area cells as the screen shows them.
    std::string at(int x, int y, int n) const { return f.textAt(screen::originX + x, screen::originY + y, n); }
    uint8_t attr(int x, int y) const { return f.attrAt(screen::originX + x, screen::originY + y); }
    int beeps() const { return static_cast<int>(std::count(f.out.begin(), f.out.end(), '\a')); }
    // The box text shown last is somewhere on the screen: true when the
    // design area holds it (message boxes are taken down when they close,
    // so the tests look while one waits).
    bool screenHas(const std::string& bytes) const { return screenText().find(bytes) != std::string::npos; }
    std::string screenText() const {
        std::string all;
        for (int y = 0; y < screen::usableRows; ++y) all += at(0, y, 80) + "\n";
        return all;
    }
    // Message n of the editor was shown in a box that the rig answered
    // (its first bytes: a box cuts its text into lines of 30 bytes).
    bool shown(int n) const {
        const std::string head = std::string(fat::message(static_cast<fat::Message>(n))).substr(0, 10);
        for (const std::string& b : boxes)
            if (b.find(head) != std::string::npos) return true;
        return false;
    }
    bool shownText(const std::string& bytes) const {
        for (const std::string& b : boxes)
            if (b.find(bytes) != std::string::npos) return true;
        return false;
    }
};

namespace detail {
inline bool whenEmpty(plat::FakePlatform& f) {
    Rig* r = current;
    // Without keys the screen does not change: one look at the start of
    // each run of empty polls is enough.
    if (r && r->dismissBoxes && idlekeys::emptyPolls == 0) {
        const std::string text = r->screenText();
        const bool box = text.find(SJS("何かキーを押して下さい")) != std::string::npos ||
                         text.find("Yes = Y,<RET> / No = N,<ESC>") != std::string::npos ||
                         text.find(SJS("入力 :")) != std::string::npos ||
                         text.find(std::string(fat::message(fat::Message::askNewValue)).substr(0, 10)) != std::string::npos;
        if (box) {
            r->boxes.push_back(text);
            f.pushKey(0x011B);
            idlekeys::reset();
            return true;
        }
    }
    return idlekeys::endWhenIdle(f);
}
}  // namespace detail

// Keys that end a message box (any key) or answer a yes/no box.
inline void answer(Rig& r, char c) { r.chr(static_cast<uint8_t>(c)); }

}  // namespace fatrig

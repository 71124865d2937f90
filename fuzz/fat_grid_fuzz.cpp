// A FAT of either width into the FAT editor's grid: the editor set up as its
// start sets it up on the fuzzed volume (fuzz_volume.h), the grid drawn in
// its hexadecimal and map layouts and with the dump panel's shorter grid,
// then a few fuzzed strokes: line, cell and page moves, chain and free
// steps, the value searches and Jump with a typed cluster number, the trace
// switched on and off and following the cursor.
//
// Input: byte 0 bit 0 the larger screen (100x40), bit 1 View mode; byte 1
// the number of strokes (0 to 15), three bytes each (what, then a 16-bit
// cluster or value); the volume after them.
//
// What must hold besides the sanitizers and an end to every trace and
// search: a stroke draws nothing outside the grid (and the trace panel, the
// header row and the dump panel, for the strokes that draw those); the grid
// shows every cell of its rows as the table holds it, cells past the
// highest cluster blank, in the trace colour exactly the traced chain's; a
// trace is a chain of the table's clusters ending in the end mark.
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "disk/fat.h"
#include "fat/fat_internal.h"
#include "fuzz_volume.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "support/bios_keys.h"

namespace {

using fat::FatEditorState;

// A box waiting for a key once the strokes' keys are used up gets Esc.
bool answerEsc(plat::FakePlatform& f) {
    f.pushKey(bioskey::esc);
    return true;
}

// Which cells a stroke may change: the grid rows (labels and cells), and
// for some strokes the header row, the trace panel or the dump panel.
struct Allowed {
    bool header = false, panel = false, dump = false;
};

bool inAllowed(const FatEditorState& st, const Allowed& a, int x, int y) {
    // Design-area position.
    x -= screen::originX;
    y -= screen::originY;
    const int rows = st.layout.gridRows;
    if (y >= 6 && y < 6 + rows && x >= 2 && x <= 54) return true;  // the grid's rectangle
    if (a.header && y == 5) return true;
    if (a.panel && x >= 54 && y >= 11 && y <= 17) return true;
    if (a.dump && y >= 6 + rows) return true;
    return false;
}

void checkOutside(const FatEditorState& st, const Allowed& a, const std::vector<uint16_t>& before,
                  const plat::FakePlatform& f) {
    const int w = f.video.columns;
    FUZZ_CHECK(before.size() == f.screen.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == f.screen[i]) continue;
        FUZZ_CHECK(inAllowed(st, a, static_cast<int>(i % w), static_cast<int>(i / w)));
    }
}

// Every visible grid row as the table holds it.
void checkGrid(const FatEditorState& st, const plat::FakePlatform& f) {
    const fat::FatGridLayout& g = st.layout;
    const bool plain = st.activity == fat::Activity::Plain;
    for (int i = 0; i < g.gridRows; ++i) {
        const int y = screen::originY + 6 + i;
        const uint32_t base = (static_cast<uint32_t>(st.topRow) + i) * g.perRow;
        const std::string label = f.textAt(screen::originX + 3, y, 4);
        if (base > st.highest) FUZZ_CHECK(label == "    ");
        for (uint32_t c = 0; c < g.perRow; ++c) {
            const int x = screen::originX + fat::cellColumn(g, static_cast<int>(c));
            FUZZ_CHECK(x + g.cellWidth <= screen::originX + 52);
            const std::string shown = f.textAt(x, y, g.cellWidth);
            const uint32_t k = base + c;
            if (k > st.highest) {
                FUZZ_CHECK(shown == std::string(g.cellWidth, ' '));
                continue;
            }
            char text[8];
            fat::cellText(st, static_cast<fatfmt::Cluster>(k), text);
            FUZZ_CHECK(shown == text);
            if (!plain) {
                const bool traced = fat::inChainBuffer(st, static_cast<fatfmt::Cluster>(k));
                const uint8_t attr = f.attrAt(x, y);
                FUZZ_CHECK(attr == (traced ? screen::colFatTrace : screen::colNormal));
            }
        }
    }
}

// The traced chain: clusters of the table, each the entry of the one
// before, the end mark after them within the buffer.
void checkTrace(const FatEditorState& st) {
    size_t n = 0;
    while (n < st.chainCapacity && st.chain[n] != st.endMark) {
        FUZZ_CHECK(st.chain[n] >= 2 && st.chain[n] <= st.highest);
        if (n > 0) FUZZ_CHECK(st.fat->entry[st.chain[n - 1]] == st.chain[n]);
        ++n;
    }
    FUZZ_CHECK(n < st.chainCapacity);
    if (n > 0) FUZZ_CHECK(st.chain[0] == st.traceHead);
}

// A cluster number typed into the editor's prompt, then Enter.
void typeNumber(plat::FakePlatform& f, uint16_t v, int width) {
    static const char digits[] = "0123456789ABCDEF";
    char text[5];
    for (int i = width - 1, x = v; i >= 0; --i, x >>= 4) text[i] = digits[x & 15];
    // Leading zeros dropped now and then: the prompt reads either.
    int from = 0;
    while ((v & 0x8000) && from + 1 < width && text[from] == '0') ++from;
    for (int i = from; i < width; ++i) f.pushChar(static_cast<uint8_t>(text[i]));
    f.pushKey(bioskey::enter);
}

void run(FatEditorState& st, plat::FakePlatform& f, const uint8_t* strokes, size_t count) {
    const bool edit = st.viewMode == fat::ViewMode::Edit;
    for (size_t s = 0; s < count; ++s) {
        const uint8_t what = strokes[3 * s] % 18;
        const uint16_t arg = static_cast<uint16_t>(strokes[3 * s + 1] << 8 | strokes[3 * s + 2]);
        const std::vector<uint16_t> before = f.screen;
        Allowed allowed;
        switch (what) {
        case 0: fat::lineUp(st); break;
        case 1: fat::lineDown(st); break;
        case 2: fat::cellLeft(st); break;
        case 3: fat::cellRight(st); break;
        case 4: fat::pageUp(st); break;
        case 5: fat::pageDown(st); break;
        case 6: fat::chainStep(st, -1); break;
        case 7: fat::chainStep(st, +1); break;
        case 8: fat::freeStep(st, -1); break;
        case 9: fat::freeStep(st, +1); break;
        case 10:
        case 11:
            typeNumber(f, arg, st.promptWidth);
            fat::valueSearch(st, what == 10 ? -1 : +1);
            break;
        case 12:
            typeNumber(f, arg, st.promptWidth);
            fat::jump(st);
            break;
        case 13:
            allowed.header = true;
            fat::switchLayout(st);
            break;
        case 14:
            if (!edit) continue;
            allowed.panel = true;
            fat::toggleTrace(st);
            break;
        case 15:
            fat::bringIntoView(st, arg);
            break;
        case 16:
            if (!edit) continue;
            allowed.dump = allowed.panel = true;
            fat::toggleDump(st);
            break;
        default:
            // The cursor anywhere on the volume, as a hand-off from a record.
            if (!edit) continue;
            fat::placeCursor(st, static_cast<fatfmt::Cluster>(arg % (st.highest + 1u)));
            fat::drawFatGrid(st, -1);
            break;
        }
        // The loop draws the whole screen after a stroke that asks for it
        // (the dump panel shown or hidden): nothing to compare then.
        bool whole = false;
        if (st.redrawAll) {
            fat::drawWholeScreen(st);
            st.redrawAll = false;
            whole = true;
        }
        if (edit && st.activity == fat::Activity::Trace) {
            fat::followCursor(st);
            allowed.panel = true;
            fat::drawActivityValues(st);
        }
        if (st.dump.shown) {
            allowed.dump = true;
            fat::updateDump(st);
        }
        FUZZ_CHECK(f.keys.empty());
        if (!whole) checkOutside(st, allowed, before, f);
        if (st.activity == fat::Activity::Trace) checkTrace(st);
        if (edit) {
            FUZZ_CHECK(fat::rowShown(st, st.cursorRow));
            FUZZ_CHECK(st.cursorCol < st.layout.perRow);
        }
        checkGrid(st, f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool large = data[0] & 1, view = data[0] & 2;
    const size_t strokes = data[1] % 16;
    if (size < 2 + 3 * strokes) return 0;
    const uint8_t* stroke = data + 2;
    fuzzvol::Volume v;
    if (!fuzzvol::make(data + 2 + 3 * strokes, size - 2 - 3 * strokes, v)) return 0;
    fuzzvol::Mounted m(v, large ? 100 : 80, large ? 40 : 25);
    plat::FakePlatform& f = m.scope.fake;
    f.onEmpty = answerEsc;
    screen::startScreen();
    fat::allocationsLeft = -1;

    FatEditorState st;
    // A start cluster from the first stroke's value, as a directory record
    // hands one over (it may lie past the highest cluster).
    const fatfmt::Cluster start = view ? 0 : strokes ? static_cast<uint16_t>(stroke[1] << 8 | stroke[2]) % (v.highest + 40u) : 2;
    FUZZ_CHECK(fat::setUpEditor(st, m.session, start < 2 ? 2 : start));
    if (view) st.viewMode = fat::ViewMode::View;
    fat::drawWholeScreen(st);
    st.redrawAll = false;
    FUZZ_CHECK(f.keys.empty());
    if (!view) FUZZ_CHECK(fat::rowShown(st, st.cursorRow));
    checkGrid(st, f);
    // Each layout drawn once before the strokes: the map and back.
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint16_t> before = f.screen;
        fat::switchLayout(st);
        Allowed a;
        a.header = true;
        checkOutside(st, a, before, f);
        checkGrid(st, f);
    }
    run(st, f, stroke, strokes);
    return 0;
}

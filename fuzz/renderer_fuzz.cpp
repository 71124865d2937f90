// Code page 932 cells through the renderer into a terminal emulator: after
// every refresh the emulated screen shows what the shadow buffer holds.
//
// Input: columns, rows and settings (colour depth, ambiguous characters
// drawn wide), then up to 16 steps of five bytes: what to do, where, how many cells,
// the attribute; a step that writes cells takes their bytes from what
// follows it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/term_render.h"
#include "support/vterm_screen.h"

using hostterm::ColourDepth;
using hostterm::Renderer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int columns = 1 + data[0] % 40, rows = 1 + data[1] % 10;
    static const ColourDepth depths[3] = {ColourDepth::ansi16, ColourDepth::indexed256, ColourDepth::direct};
    vtermscreen::Emulator e(columns, rows);
    Renderer r;
    r.resize(columns, rows);
    r.setTerminalSize(columns, rows);
    r.setDepth(depths[(data[2] & 3) % 3]);
    r.setAmbiguousWide((data[2] & 4) != 0);
    vtermscreen::Colours colours = vtermscreen::coloursOf(r);
    std::vector<uint16_t> cells(static_cast<size_t>(columns) * rows, 0x0720);
    const size_t total = cells.size();
    std::string out;
    auto compare = [&](int top, int bottom) {
        const std::string why = vtermscreen::difference(e, r, colours, cells, top, bottom);
        if (!why.empty()) {
            std::fprintf(stderr, "%dx%d: %s\n", columns, rows, why.c_str());
            std::abort();
        }
    };
    // The rows a render covers are compared at once, the whole screen at
    // the end (a stray write elsewhere shows there).
    auto paint = [&](int top, int bottom) {
        const bool whole = r.pendingWholeRepaint();
        out.clear();
        r.render(cells.data(), top, bottom, out);
        e.write(out);
        if (whole) compare(0, rows - 1);
        else compare(top, bottom);
    };
    paint(0, rows - 1);

    // A few steps per input: each is checked against the emulator whole.
    size_t pos = 3;
    for (int step = 0; step < 16 && pos + 5 <= size; ++step) {
        const uint8_t op = data[pos], where = data[pos + 1], where2 = data[pos + 2], count = data[pos + 3],
                      attr = data[pos + 4];
        pos += 5;
        const size_t first = (static_cast<size_t>(where) << 8 | where2) % total;
        const size_t n = 1 + count % (2 * columns);
        switch (op % 8) {
            case 0: case 1: case 2: {  // a text: bytes from the input, one attribute
                for (size_t i = 0; i < n && first + i < total && pos < size; ++i, ++pos)
                    cells[first + i] = static_cast<uint16_t>(attr << 8 | data[pos]);
                break;
            }
            case 3:  // colours only, as a cursor bar does
                for (size_t i = first; i < first + n && i < total; ++i)
                    cells[i] = static_cast<uint16_t>((cells[i] & 0xFF) | attr << 8);
                break;
            case 4: {  // new palette registers
                uint8_t regs[17];
                std::memcpy(regs, hostterm::kDefaultPalette, 17);
                regs[where % 16] = static_cast<uint8_t>(attr & 0x3F);
                r.setPalette(regs);
                colours = vtermscreen::coloursOf(r);
                break;
            }
            case 5: r.invalidate(); break;
            case 6: r.clearedByOthers(); e.write("\x1b[0m\x1b[H\x1b[2J"); break;
            default: break;
        }
        // Refresh the rows the step covered (sometimes more, never fewer).
        const int top = static_cast<int>(first / columns);
        int bottom = static_cast<int>(std::min(first + n - 1, total - 1) / columns);
        if (op & 0x80) bottom = rows - 1;
        paint((op & 0x40) ? 0 : top, bottom);
    }
    compare(0, rows - 1);
    return 0;
}

// A terminal emulator (libvterm) fed with the renderer's output, and the
// comparison of what it shows with the shadow buffer the output was made
// from. Shared by the renderer's tests and its fuzzing harness.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/term_render.h"

namespace vtermscreen {

class Emulator {
public:
    Emulator(int columns, int rows) : columns_(columns), rows_(rows) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    void write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
    VTermScreenCell at(int x, int y) const {
        VTermScreenCell c;
        VTermPos pos{y, x};
        vterm_screen_get_cell(screen_, pos, &c);
        return c;
    }
    int columns_, rows_;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The colours each of the 16 colour numbers of an attribute shows.
struct Colours {
    bool direct = false;
    int index[16] = {};
    hostterm::Rgb rgb[16];
};
inline Colours coloursOf(const hostterm::Renderer& r) {
    Colours c;
    c.direct = r.depth() == hostterm::ColourDepth::direct;
    for (int n = 0; n < 16; ++n) {
        if (c.direct) c.rgb[n] = r.colourRgb(n);
        else c.index[n] = r.colourIndex(n);
    }
    return c;
}

// Compares the emulated screen with the shadow buffer, cell by cell: the
// character, its width and both colours (as colours gives them). Returns ""
// when they agree, else what the first differing cell shows. The emulator
// draws East Asian ambiguous characters narrow; on a renderer told they are
// wide, the one-column glyphs of unsure width show their fallbacks. Rows top
// to bottom only, when given.
inline std::string difference(const Emulator& e, const hostterm::Renderer& r, const Colours& colours,
                              const std::vector<uint16_t>& cells, int top = 0, int bottom = -1) {
    using hostterm::GlyphKind;
    const bool direct = colours.direct;
    const int* index = colours.index;
    const hostterm::Rgb* rgb = colours.rgb;
    std::vector<hostterm::Glyph> row(static_cast<size_t>(e.columns_));
    if (bottom < 0 || bottom >= e.rows_) bottom = e.rows_ - 1;
    for (int y = std::max(top, 0); y <= bottom; ++y) {
        hostterm::decodeRow(cells.data() + static_cast<size_t>(y) * e.columns_, e.columns_, row.data());
        for (int x = 0; x < e.columns_; ++x) {
            const hostterm::Glyph& g = row[x];
            VTermScreenCell c = e.at(x, y);
            char32_t want = g.ch;
            int wantWidth = 1;
            uint8_t attr = g.attr;
            switch (g.kind) {
                case GlyphKind::continuation: {
                    // Right half of a double-width character, or the blank a
                    // narrow-drawn pair leaves.
                    const hostterm::Glyph& lead = row[x - 1];
                    if (lead.kind == GlyphKind::wide) continue;
                    want = U' ';
                    attr = lead.attr;
                    break;
                }
                case GlyphKind::wide: wantWidth = 2; break;
                case GlyphKind::narrowUnsure:
                    if (r.ambiguousWide()) want = hostterm::narrowFallback(g.ch);
                    break;
                default: break;
            }
            char32_t got = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
            if (got != want || c.width != wantWidth) {
                std::ostringstream why;
                why << "cell (" << x << "," << y << ") shows U+" << std::hex << uint32_t(got) << " width "
                    << int(c.width) << ", expected U+" << uint32_t(want) << " width " << wantWidth;
                return why.str();
            }
            for (int layer = 0; layer < 2; ++layer) {
                const VTermColor& col = layer == 0 ? c.fg : c.bg;
                int colour = layer == 0 ? (attr & 15) : (attr >> 4);
                bool ok;
                if (direct) {
                    const hostterm::Rgb& want = rgb[colour];
                    ok = VTERM_COLOR_IS_RGB(&col) && col.rgb.red == want.r && col.rgb.green == want.g &&
                         col.rgb.blue == want.b;
                } else {
                    ok = VTERM_COLOR_IS_INDEXED(&col) && col.indexed.idx == index[colour];
                }
                if (!ok) {
                    std::ostringstream why;
                    why << "cell (" << x << "," << y << ") " << (layer ? "background" : "foreground")
                        << " of attribute 0x" << std::hex << int(attr) << " wrong";
                    return why.str();
                }
            }
        }
    }
    return "";
}

inline std::string difference(const Emulator& e, const hostterm::Renderer& r, const std::vector<uint16_t>& cells) {
    return difference(e, r, coloursOf(r), cells);
}

}  // namespace vtermscreen

/*
 * Draws a text screen of 16-bit cells (character byte low, attribute high) on a terminal, sending
 * only what changed. render decodes a row into row_, compares it with sent_, and appends cursor
 * moves, colour sequences and UTF-8 text to out. sent_, pen_, curX_ and curY_ mirror the terminal,
 * so the output must reach it complete and in order, and drawing by others calls for invalidate or
 * clearedByOthers. resize sizes the buffers and has to come before render.
 */
#include "platform/host/term_render.h"

#include <algorithm>
#include <cstring>

#include "platform/cp932.h"

namespace hostterm {

// ---- Glyphs --------------------------------------------------------------

WidthClass widthClass(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return WidthClass::narrow;
    if (c >= 0xFF61 && c <= 0xFF9F) return WidthClass::narrow;  // half-width katakana
    struct Range {
        char32_t first, last;
    };
    // Wide (W and F) in every terminal's width table.
    static const Range wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6},
    };
    for (const auto& r : wide)
        if (c >= r.first && c <= r.last) return WidthClass::wide;
    // Box-drawing characters such as 0x2500 end up here: terminals differ in giving them one
    // column or two, so the cursor position is not relied on after them.
    return WidthClass::unsure;
}

char32_t glyphForSingleByte(uint8_t b) {
    switch (b) {
        case 0x01: return 0x250C;  // top-left corner
        case 0x02: return 0x2510;  // top-right corner
        case 0x03: return 0x2514;  // bottom-left corner
        case 0x04: return 0x2518;  // bottom-right corner
        case 0x05: return 0x2502;  // vertical line
        case 0x06: return 0x2500;  // horizontal line
        case 0x10: return 0x253C;  // crossing
        case 0x15: return 0x2534;  // bottom junction
        case 0x16: return 0x252C;  // top junction
        case 0x17: return 0x2524;  // right-edge junction
        case 0x19: return 0x251C;  // left-edge junction
        case 0x18: return 0x2191;  // arrows
        case 0x1A: return 0x2192;
        case 0x1B: return 0x2190;
        case 0x5C: return U'\\';
        case 0x7E: return U'~';
        default: break;
    }
    // Codes without a glyph become blanks, so no raw control character gets into the output.
    if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD) return U' ';
    char32_t c = cp932::decodeSingle(b);
    return c ? c : kReplacement;
}

// Stands in for glyphs of unsure width when the terminal draws them wide. Every result is ASCII
// and so takes exactly one column; a corner such as 0x250C becomes '+'.
char32_t narrowFallback(char32_t c) {
    switch (c) {
        case 0x2500: return U'-';
        case 0x2502: return U'|';
        case 0x2191: return U'^';
        case 0x2192: return U'>';
        case 0x2190: return U'<';
        default: break;
    }
    if (c >= 0x2500 && c <= 0x257F) return U'+';  // corners and junctions
    return U'?';
}

// Fills all n glyphs. A pair is formed only when both cells lie in the row, so a wide or
// wideUnsure glyph is always followed by its continuation, and render may read the cell after it.
void decodeRow(const uint16_t* cells, int n, Glyph* out) {
    int x = 0;
    while (x < n) {
        auto b = static_cast<uint8_t>(cells[x] & 0xFF);
        auto attr = static_cast<uint8_t>(cells[x] >> 8);
        if (cp932::isLeadByte(b)) {
            if (x + 1 < n && cp932::isTrailByte(static_cast<uint8_t>(cells[x + 1] & 0xFF))) {
                char32_t c = cp932::decodeDouble(b, static_cast<uint8_t>(cells[x + 1] & 0xFF));
                if (c == 0) {
                    out[x] = {kReplacement, attr, GlyphKind::narrowUnsure};
                    out[x + 1] = {kReplacement, static_cast<uint8_t>(cells[x + 1] >> 8),
                                  GlyphKind::narrowUnsure};
                } else {
                    // One glyph for two cells: the half that stands out gives its colours.
                    attr = pairAttribute(attr, static_cast<uint8_t>(cells[x + 1] >> 8));
                    out[x] = {c, attr, widthClass(c) == WidthClass::wide ? GlyphKind::wide
                                                                           : GlyphKind::wideUnsure};
                    out[x + 1] = {0, attr, GlyphKind::continuation};
                }
                x += 2;
                continue;
            }
            // A lead byte in the last column or without a trail byte uses up one cell only; the
            // next cell is decoded afresh.
            out[x] = {kReplacement, attr, GlyphKind::narrowUnsure};
            ++x;
            continue;
        }
        char32_t c = glyphForSingleByte(b);
        out[x] = {c, attr, widthClass(c) == WidthClass::narrow ? GlyphKind::narrow : GlyphKind::narrowUnsure};
        ++x;
    }
}

// ---- Colours -------------------------------------------------------------

ColourDepth colourDepthFor(const char* term, const char* colorterm) {
    // COLORTERM is asked first, so "truecolor" gives direct colour even when TERM is
    // "xterm-256color". Either pointer may be null.
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::direct;
    if (term && std::strstr(term, "-direct")) return ColourDepth::direct;
    if (term && std::strstr(term, "256color")) return ColourDepth::indexed256;
    return ColourDepth::ansi16;
}

// Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55 to the same. Register 0x14 has
// bits 2 and 4 set: red 0xAA, green 0x55, blue 0, which is brown.
Rgb egaToRgb(uint8_t reg) {
    auto level = [&](int primary, int secondary) {
        return static_cast<uint8_t>(((reg >> primary) & 1) * 0xAA + ((reg >> secondary) & 1) * 0x55);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

// In ANSI order, where 1 is red and 4 is blue; the EGA registers have these the other way round.
Rgb ansi16Rgb(int i) {
    static const Rgb table[16] = {
        {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
        {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
        {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    };
    return table[i & 15];
}

Rgb xterm256Rgb(int i) {
    if (i < 16) return ansi16Rgb(i);
    if (i < 232) {
        static const uint8_t level[6] = {0, 95, 135, 175, 215, 255};
        // The colour cube counts 36 per red step, 6 per green and 1 per blue: for i = 196, v is
        // 180, giving levels 5, 0, 0 and the colour 255, 0, 0.
        int v = i - 16;
        return {level[v / 36], level[(v / 6) % 6], level[v % 6]};
    }
    auto g = static_cast<uint8_t>(8 + 10 * (i - 232));
    return {g, g, g};
}

namespace {
int distance(Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}
}  // namespace

int nearest256(Rgb c) {
    // Entries 0-15 are left out: terminals let users change them.
    int best = 16, bestD = distance(c, xterm256Rgb(16));
    for (int i = 17; i < 256; ++i) {
        int d = distance(c, xterm256Rgb(i));
        if (d < bestD) best = i, bestD = d;
    }
    return best;
}

int nearest16(Rgb c) {
    int best = 0, bestD = distance(c, ansi16Rgb(0));
    for (int i = 1; i < 16; ++i) {
        int d = distance(c, ansi16Rgb(i));
        if (d < bestD) best = i, bestD = d;
    }
    return best;
}

const uint8_t kDefaultPalette[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                     0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

// ---- Renderer ------------------------------------------------------------

namespace {
// No decoded character has this value, so a cell marked with it differs from whatever the screen
// holds and is sent again.
constexpr Glyph kUnknown{0xFFFFFFFF, 0, GlyphKind::narrow};

// Collects the digits lowest first, then appends them in reverse; 0 gives "0". v must not be
// negative.
void appendNumber(std::string& out, int v) {
    char buf[12];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) out += buf[--n];
}
}  // namespace

Renderer::Renderer() {
    std::memcpy(palette_, kDefaultPalette, sizeof palette_);
    std::fill(std::begin(sgrValid_), std::end(sgrValid_), false);
}

void Renderer::resize(int columns, int rows) {
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    // Until a terminal size is known, the terminal is taken to be as large as the screen.
    if (termColumns_ == 0) termColumns_ = columns_, termRows_ = rows_;
    sent_.assign(static_cast<size_t>(columns_) * rows_, kUnknown);
    row_.assign(static_cast<size_t>(columns_), Glyph{});
    invalidate();
}

void Renderer::setTerminalSize(int columns, int rows) {
    termColumns_ = std::max(columns, 0);
    termRows_ = std::max(rows, 0);
    invalidate();
}

void Renderer::setDepth(ColourDepth depth) {
    depth_ = depth;
    // The cached sequences were built for the old depth. The screen is redrawn in place, without
    // clearing, since the cursor position still holds.
    std::fill(std::begin(sgrValid_), std::end(sgrValid_), false);
    forgetSent();
}

void Renderer::setPalette(const uint8_t regs[17]) {
    // Setting the same registers again must not cost a full redraw.
    if (std::memcmp(palette_, regs, 17) == 0) return;
    std::memcpy(palette_, regs, 17);
    std::fill(std::begin(sgrValid_), std::end(sgrValid_), false);
    forgetSent();
}

// Makes the next render send all rows whatever range it is given. A pen of -1 equals no attribute,
// so the first glyph sends its colours.
void Renderer::forgetSent() {
    std::fill(sent_.begin(), sent_.end(), kUnknown);
    allRows_ = true;
    pen_ = -1;
}

void Renderer::setAmbiguousWide(bool wide) {
    if (wide == ambiguousWide_) return;
    ambiguousWide_ = wide;
    invalidate();
}

void Renderer::invalidate() {
    forgetSent();
    clear_ = true;
    curX_ = curY_ = -1;
}

// Unlike invalidate, does not ask for a clear, as the screen is already empty; the cursor may be
// anywhere, though.
void Renderer::clearedByOthers() {
    forgetSent();
    curX_ = curY_ = -1;
}

int Renderer::colourIndex(int colour) const {
    Rgb c = egaToRgb(palette_[colour & 15]);
    switch (depth_) {
        case ColourDepth::ansi16: return nearest16(c);
        case ColourDepth::indexed256: return nearest256(c);
        case ColourDepth::direct: return -1;
    }
    return -1;
}

Rgb Renderer::colourRgb(int colour) const { return egaToRgb(palette_[colour & 15]); }

// Builds each attribute's sequence once and keeps it until the depth or palette changes. Attribute
// 0x1E with the default palette and 16 colours: foreground 14 is nearest to ANSI 11 (code 93),
// background 1 to ANSI 4 (code 44), giving "93;44" between the escape prefix and 'm'.
const std::string& Renderer::sgrFor(uint8_t attr) {
    if (sgrValid_[attr]) return sgr_[attr];
    std::string& s = sgr_[attr];
    s = "\x1b[";
    int fg = attr & 15, bg = attr >> 4;
    switch (depth_) {
        case ColourDepth::ansi16: {
            int f = colourIndex(fg), b = colourIndex(bg);
            appendNumber(s, f < 8 ? 30 + f : 90 + f - 8);
            s += ';';
            appendNumber(s, b < 8 ? 40 + b : 100 + b - 8);
            break;
        }
        case ColourDepth::indexed256:
            s += "38;5;";
            appendNumber(s, colourIndex(fg));
            s += ";48;5;";
            appendNumber(s, colourIndex(bg));
            break;
        case ColourDepth::direct: {
            Rgb f = colourRgb(fg), b = colourRgb(bg);
            s += "38;2;";
            appendNumber(s, f.r), s += ';', appendNumber(s, f.g), s += ';', appendNumber(s, f.b);
            s += ";48;2;";
            appendNumber(s, b.r), s += ';', appendNumber(s, b.g), s += ';', appendNumber(s, b.b);
            break;
        }
    }
    s += 'm';
    sgrValid_[attr] = true;
    return s;
}

void Renderer::moveTo(int x, int y, std::string& out) {
    if (curY_ == y && curX_ == x) return;
    out += "\x1b[";
    // With the row known, the column alone is enough, even if curX_ is -1. Terminal positions
    // count from 1, so x = 0 is sent as 1.
    if (curY_ == y) {
        appendNumber(out, x + 1);
        out += 'G';
    } else {
        appendNumber(out, y + 1);
        if (x > 0) {
            out += ';';
            appendNumber(out, x + 1);
        }
        out += 'H';
    }
    curX_ = x;
    curY_ = y;
}

void Renderer::setPen(uint8_t attr, std::string& out) {
    if (pen_ == attr) return;
    out += sgrFor(attr);
    pen_ = attr;
}

void Renderer::put(const Glyph& g, std::string& out) {
    setPen(g.attr, out);
    cp932::appendUtf8(out, g.ch);
    switch (g.kind) {
        case GlyphKind::narrow: curX_ += 1; break;
        case GlyphKind::wide: curX_ += 2; break;
        default: curX_ = -1; break;  // its width is the terminal's: position again
    }
    // After a glyph in the last column terminals hold the cursor at the margin until the next
    // character, so its position is treated as unknown and the next glyph is placed explicitly.
    if (curX_ >= termColumns_) curX_ = -1;  // pending wrap at the right margin
}

void Renderer::render(const uint16_t* cells, int top, int bottom, std::string& out) {
    if (columns_ == 0 || rows_ == 0) return;
    if (allRows_) {
        top = 0;
        bottom = rows_ - 1;
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, rows_ - 1);
    if (clear_) {
        // Colours are reset before erasing, because many terminals erase with the current
        // background. The cursor is sent home as well, which makes the 0, 0 recorded below true.
        out += "\x1b[0m\x1b[H\x1b[2J";
        pen_ = -1;
        curX_ = curY_ = 0;
        clear_ = false;
    }
    allRows_ = false;
    // Rows below the terminal's edge are not marked as sent; setTerminalSize invalidates
    // everything, so they appear once there is room.
    const int visibleRows = std::min(bottom, termRows_ - 1);
    for (int y = top; y <= visibleRows; ++y) {
        decodeRow(cells + static_cast<size_t>(y) * columns_, columns_, row_.data());
        // Swapped before the comparison, so sent_ holds what was really drawn, and the plain
        // narrow kind lets put keep track of the cursor.
        if (ambiguousWide_)
            for (Glyph& g : row_)
                if (g.kind == GlyphKind::narrowUnsure) g = {narrowFallback(g.ch), g.attr, GlyphKind::narrow};
        Glyph* sent = sent_.data() + static_cast<size_t>(y) * columns_;
        for (int x = 0; x < columns_ && x < termColumns_; ++x) {
            const Glyph& g = row_[x];
            if (g.kind == GlyphKind::continuation) continue;  // sent with its first cell
            const bool pair = g.kind == GlyphKind::wide || g.kind == GlyphKind::wideUnsure;
            // Both halves of a pair must match: if the second cell was last sent as something
            // else, the whole glyph is drawn again.
            if (g == sent[x] && (!pair || row_[x + 1] == sent[x + 1])) continue;
            if (pair && x + 1 >= termColumns_) continue;  // would not fit
            if (g.kind == GlyphKind::wideUnsure) {
                // A terminal that draws this narrow leaves the second cell
                // alone: blank it first.
                moveTo(x + 1, y, out);
                put(Glyph{U' ', g.attr, GlyphKind::narrow}, out);
            }
            // The blank left the cursor beyond the pair, so this goes back to its first cell; a
            // terminal that draws the glyph wide then covers the blank.
            moveTo(x, y, out);
            put(g, out);
            // Recorded only after sending, so a pair skipped at the right edge still counts as not
            // drawn.
            sent[x] = g;
            if (pair) sent[x + 1] = row_[x + 1];
        }
    }
}

}  // namespace hostterm

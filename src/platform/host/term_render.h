// Turning the shadow buffer into terminal output: how each cell's bytes show
// (Shift-JIS pairs, the DOS/V glyphs of the control range), how attributes
// become terminal colours through the palette registers, and a renderer that
// sends only the cells that changed since the terminal last showed them.
//
// Everything here works on byte strings and memory only, so it can be tested
// without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostterm {

// ---- Glyphs --------------------------------------------------------------

// How the terminal is expected to draw a character.
enum class WidthClass : uint8_t {
    narrow,  // one column on every terminal
    wide,    // two columns on every terminal
    unsure,  // East Asian ambiguous and the like: terminals disagree
};
WidthClass widthClass(char32_t c);

// The character a single-byte cell shows: the DOS/V glyph for the control
// range and the other bytes its font draws specially, the code page 932
// character otherwise (0x5C '\', 0x7E '~', half-width katakana).
char32_t glyphForSingleByte(uint8_t b);
constexpr char32_t kReplacement = 0xFFFD;
// What a one-column glyph of unsure width shows on a terminal that draws
// East Asian ambiguous characters two columns wide: frame lines as '+', '-'
// and '|', arrows as '^', '>', '<', anything else as '?'.
char32_t narrowFallback(char32_t c);

enum class GlyphKind : uint8_t {
    narrow,        // one column, sure
    narrowUnsure,  // one column by the bytes, the terminal may draw it wider
    wide,          // first cell of a double-width character
    wideUnsure,    // first cell of a pair whose character may be drawn narrow
    continuation,  // second cell of a double-width character
};
struct Glyph {
    char32_t ch = 0;
    uint8_t attr = 0;
    GlyphKind kind = GlyphKind::narrow;
    bool operator==(const Glyph&) const = default;
};
// Pairs lead and trail bytes along one row of cells from column 0. A pair
// becomes one double-width glyph (with pairAttribute of its cells); a lead
// byte without a trail byte after it, and a pair code page 932 does not map,
// show the replacement character in each of their cells.
void decodeRow(const uint16_t* cells, int n, Glyph* out);
// The program's normal text and cursor attributes (white on blue, blue on
// yellow), which the attribute of a double-byte pair is chosen by.
constexpr uint8_t kNormalAttribute = 0x1F;
constexpr uint8_t kCursorAttribute = 0xE1;
// The attribute a double-byte character is drawn with, from its two cells':
// the one that is not the normal text's; of a mark and the cursor, the cursor's.
constexpr uint8_t pairAttribute(uint8_t lead, uint8_t trail) {
    if (lead == trail || trail == kNormalAttribute) return lead;
    if (lead == kNormalAttribute) return trail;
    // A mark on one half and the cursor on the other: the cursor shows.
    return trail == kCursorAttribute ? trail : lead;
}

// ---- Colours -------------------------------------------------------------

enum class ColourDepth : uint8_t { ansi16, indexed256, direct };
// 24-bit when COLORTERM says truecolor or 24bit (or TERM is a -direct
// entry), 256 colours when TERM names
// a 256-colour terminal, else the 16 ANSI colours.
ColourDepth colourDepthFor(const char* term, const char* colorterm);

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// A palette register value (EGA 6-bit colour, bits rgbRGB) as RGB.
Rgb egaToRgb(uint8_t reg);
// The xterm 256-colour palette and the 16 ANSI colours as this program
// assumes them, and the nearest entry to a colour.
Rgb xterm256Rgb(int index);
Rgb ansi16Rgb(int index);
int nearest256(Rgb c);
int nearest16(Rgb c);

// The registers of the adapter at power-on (what getPalette finds).
extern const uint8_t kDefaultPalette[17];

// ---- Renderer ------------------------------------------------------------

class Renderer {
public:
    Renderer();
    // Size of the shadow buffer. Forgets what the terminal shows.
    void resize(int columns, int rows);
    // Size of the terminal: cells outside it are not sent. Forgets what the
    // terminal shows (a resized window is repainted whole).
    void setTerminalSize(int columns, int rows);
    void setDepth(ColourDepth depth);
    ColourDepth depth() const { return depth_; }
    // New palette registers: every cell is sent again in its new colours.
    void setPalette(const uint8_t regs[17]);
    // The terminal's contents are unknown: the next render clears it and
    // paints every cell.
    void invalidate();
    // The terminal was cleared to its default colours by someone else.
    void clearedByOthers();
    bool pendingWholeRepaint() const { return allRows_; }
    // The terminal draws East Asian ambiguous characters two columns wide:
    // one-column glyphs of unsure width are sent as their ASCII fallbacks.
    void setAmbiguousWide(bool wide);
    bool ambiguousWide() const { return ambiguousWide_; }

    // Appends to out what brings rows top..bottom (and every row when a whole
    // repaint is pending) of the terminal to show cells (columns x rows).
    void render(const uint16_t* cells, int top, int bottom, std::string& out);

    // The SGR sequence for an attribute in the current palette and depth.
    const std::string& sgrFor(uint8_t attr);
    // The colour a terminal shows for colour number 0-15 of an attribute:
    // for ansi16/indexed256 the palette index used, for direct the RGB.
    int colourIndex(int colour) const;
    Rgb colourRgb(int colour) const;

    int columns() const { return columns_; }
    int rows() const { return rows_; }

private:
    void moveTo(int x, int y, std::string& out);
    void setPen(uint8_t attr, std::string& out);
    void put(const Glyph& g, std::string& out);
    void forgetSent();

    int columns_ = 0, rows_ = 0;
    int termColumns_ = 0, termRows_ = 0;
    ColourDepth depth_ = ColourDepth::ansi16;
    uint8_t palette_[17];
    std::string sgr_[256];
    bool sgrValid_[256];
    std::vector<Glyph> sent_;  // what the terminal shows, per cell
    std::vector<Glyph> row_;   // scratch
    bool allRows_ = true;      // next render covers every row
    bool clear_ = true;        // next render starts by clearing the terminal
    bool ambiguousWide_ = false;
    int curX_ = -1, curY_ = -1;  // terminal cursor, -1 unknown
    int pen_ = -1;               // attribute whose colours are set, -1 unknown
};

}  // namespace hostterm

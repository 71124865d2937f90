// The renderer's terminal output, fed into a terminal emulator (libvterm):
// after any series of partial refreshes the emulated screen shows what the
// shadow buffer holds, and only changed cells are sent.
#include "platform/host/term_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cp932.h"

#ifdef TORV_HAVE_VTERM
#include "support/vterm_screen.h"
#endif

using hostterm::ColourDepth;
using hostterm::Glyph;
using hostterm::GlyphKind;
using hostterm::Renderer;

namespace {

// The attribute goes in the high byte and the character in the low one, so cell('X', 0x1F) is
// 0x1F58.
uint16_t cell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(attr << 8 | ch); }

TEST(Glyphs, SingleBytesThroughOneTable) {
    struct Row {
        uint8_t byte;
        char32_t ch;
    };
    // 0x5C and 0x7E have to stay a backslash and a tilde, not the yen sign and overline that JIS X
    // 0201 has there. Bytes with no picture of their own, such as 0x07 or 0xFF, come out as
    // blanks.
    const Row rows[] = {
        {0x01, U'┌'}, {0x02, U'┐'}, {0x03, U'└'}, {0x04, U'┘'}, {0x05, U'│'}, {0x06, U'─'},
        {0x10, U'┼'}, {0x15, U'┴'}, {0x16, U'┬'}, {0x17, U'┤'}, {0x19, U'├'}, {0x1B, U'←'},
        {0x00, U' '}, {0x07, U' '}, {0x7F, U' '}, {0x80, U' '}, {0xA0, U' '}, {0xFD, U' '},
        {0xFF, U' '}, {0x5C, U'\\'}, {0x7E, U'~'}, {'A', U'A'}, {0xB1, U'ｱ'}, {0xDF, U'ﾟ'},
    };
    for (const Row& r : rows) EXPECT_EQ(uint32_t(hostterm::glyphForSingleByte(r.byte)), uint32_t(r.ch)) << std::hex << int(r.byte);
}

TEST(Glyphs, RowsPairLeadAndTrailFromColumnZero) {
    // 漢 (0x8A 0xBF), a lead before a blank, an unmapped pair (0x85 0x40),
    // Greek alpha (0x83 0xBF, ambiguous width), a lead in the last column.
    const uint8_t bytes[] = {0x8A, 0xBF, 0x81, ' ', 0x85, 0x40, 0x83, 0xBF, 'a', 0x8A};
    std::vector<uint16_t> cells;
    // Each cell gets its own attribute, 0x10 plus its column, so the expected glyphs also show
    // which cell an attribute was taken from.
    for (size_t i = 0; i < sizeof bytes; ++i) cells.push_back(cell(bytes[i], static_cast<uint8_t>(0x10 + i)));
    std::vector<Glyph> g(cells.size());
    hostterm::decodeRow(cells.data(), static_cast<int>(cells.size()), g.data());
    EXPECT_EQ(g[0], (Glyph{U'漢', 0x10, GlyphKind::wide}));
    EXPECT_EQ(g[1], (Glyph{0, 0x10, GlyphKind::continuation}));  // the lead cell's attribute
    // A blank is no trail byte, so the lead 0x81 stands alone as a replacement and the blank is
    // decoded for itself in the next column.
    EXPECT_EQ(g[2], (Glyph{hostterm::kReplacement, 0x12, GlyphKind::narrowUnsure}));
    EXPECT_EQ(g[3], (Glyph{U' ', 0x13, GlyphKind::narrow}));
    // The pair is well formed but has no character. It becomes two narrow replacements, each with
    // its own cell's attribute, unlike a mapped pair, whose second cell takes over the lead's.
    EXPECT_EQ(g[4], (Glyph{hostterm::kReplacement, 0x14, GlyphKind::narrowUnsure}));
    EXPECT_EQ(g[5], (Glyph{hostterm::kReplacement, 0x15, GlyphKind::narrowUnsure}));
    EXPECT_EQ(g[6], (Glyph{U'α', 0x16, GlyphKind::wideUnsure}));
    EXPECT_EQ(g[8], (Glyph{U'a', 0x18, GlyphKind::narrow}));
    // The row ends here, so the lead has no trail to pair with; decoding must not look past the
    // last cell.
    EXPECT_EQ(g[9], (Glyph{hostterm::kReplacement, 0x19, GlyphKind::narrowUnsure}));
}

TEST(Colours, PaletteRegistersAreEgaColours) {
    // Bits 0 to 2 add 0xAA to blue, green and red; bits 3 to 5 add 0x55 in the same order. 0x14
    // sets bits 2 and 4, which gives red 0xAA and green 0x55, and 0x3F sets all six for white.
    EXPECT_EQ(hostterm::egaToRgb(0x00), (hostterm::Rgb{0, 0, 0}));
    EXPECT_EQ(hostterm::egaToRgb(0x01), (hostterm::Rgb{0, 0, 0xAA}));
    EXPECT_EQ(hostterm::egaToRgb(0x14), (hostterm::Rgb{0xAA, 0x55, 0}));
    EXPECT_EQ(hostterm::egaToRgb(0x08), (hostterm::Rgb{0, 0, 0x55}));
    EXPECT_EQ(hostterm::egaToRgb(0x11), (hostterm::Rgb{0, 0x55, 0xAA}));
    EXPECT_EQ(hostterm::egaToRgb(0x3F), (hostterm::Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(hostterm::nearest16(hostterm::egaToRgb(0x14)), 3);  // brown is ANSI yellow
    EXPECT_EQ(hostterm::nearest16(hostterm::egaToRgb(0x01)), 4);  // EGA blue is ANSI blue
    // White is the last entry of the 6x6x6 colour cube, which starts at 16: 16 + 36*5 + 6*5 + 5 =
    // 231.
    EXPECT_EQ(hostterm::nearest256({0xFF, 0xFF, 0xFF}), 231);
    // The second argument decides first when it names 24-bit colour, even for a plain "xterm";
    // with a null one the terminal's name decides, and a name that promises nothing gets 16
    // colours.
    EXPECT_EQ(hostterm::colourDepthFor("xterm", "truecolor"), ColourDepth::direct);
    EXPECT_EQ(hostterm::colourDepthFor("xterm", "24bit"), ColourDepth::direct);
    EXPECT_EQ(hostterm::colourDepthFor("xterm-256color", nullptr), ColourDepth::indexed256);
    EXPECT_EQ(hostterm::colourDepthFor("xterm-direct", nullptr), ColourDepth::direct);
    EXPECT_EQ(hostterm::colourDepthFor("screen", nullptr), ColourDepth::ansi16);
}

TEST(Renderer, SendsOnlyWhatChanged) {
    Renderer r;
    r.resize(80, 25);
    std::vector<uint16_t> cells(80 * 25, cell(' ', 0x1F));
    std::string out;
    // Nothing has been sent since the resize, so even a uniform screen must produce output. Row
    // arguments are inclusive: 0 to 24 is all 25 rows.
    r.render(cells.data(), 0, 24, out);
    EXPECT_FALSE(out.empty());
    out.clear();
    r.render(cells.data(), 0, 24, out);
    EXPECT_EQ(out, "") << "nothing changed";
    cells[5 * 80 + 2] = cell('X', 0x1F);
    r.render(cells.data(), 5, 5, out);
    // Row 5 and column 2 count from zero, the escape sequence from one, hence 6;3. No colour
    // sequence precedes the X, because its attribute 0x1F is the one already in force.
    EXPECT_EQ(out, "\x1b[6;3HX");
}

#ifdef TORV_HAVE_VTERM

using vtermscreen::Emulator;

// Compares the emulated screen with the shadow buffer, cell by cell.
::testing::AssertionResult screenMatches(const Emulator& e, Renderer& r, const std::vector<uint16_t>& cells) {
    // An empty string means that the two agree; otherwise the text describes the difference and
    // becomes the failure message.
    const std::string why = vtermscreen::difference(e, r, cells);
    if (why.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

// Bytes a screen of this program holds: text, frame codes, the control
// range, Shift-JIS pairs (mapped, unmapped, ambiguous width), half-width
// katakana, lone lead bytes.
uint8_t randomByte(std::mt19937& rng) {
    // Every entry is equally likely, so the blank, listed twice, comes up more often. Cells are
    // drawn one by one, so a lead may be followed by a trail byte, a letter or another lead.
    static const uint8_t pool[] = {' ', ' ', 'A', 'z', '0', 0x5C, 0x7E, 0x01, 0x02, 0x03, 0x04, 0x05,
                                   0x06, 0x10, 0x15, 0x16, 0x17, 0x19, 0x1B, 0x00, 0x07, 0x7F, 0x80, 0xA0,
                                   0xFD, 0xB1, 0xDF, 0x8A, 0xBF, 0x82, 0xA0, 0x83, 0x85, 0x40, 0x81, 0x9F};
    return pool[std::uniform_int_distribution<size_t>(0, sizeof pool - 1)(rng)];
}

uint8_t randomAttr(std::mt19937& rng) {
    static const uint8_t pool[] = {0x1F, 0xE1, 0x14, 0x1E, 0x70, 0xE0, 0x6B, 0x6F, 0x01, 0xF0, 0x07, 0x20};
    return pool[std::uniform_int_distribution<size_t>(0, sizeof pool - 1)(rng)];
}

struct Geometry {
    int columns, rows;
    ColourDepth depth;
};

// GoogleTest finds this through the argument's namespace and prints, for instance, "80x25 depth"
// and a number in place of the raw bytes of the struct.
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.columns << "x" << g.rows << " depth " << static_cast<int>(g.depth);
}

class RendererInEmulator : public ::testing::TestWithParam<Geometry> {};

TEST_P(RendererInEmulator, RandomPartialRefreshesKeepTheScreenEqual) {
    const Geometry g = GetParam();
    // A fixed seed makes a failing step repeatable. It depends on the width alone, so both 80x25
    // runs work on the same series of cells at different colour depths.
    std::mt19937 rng(12345 + g.columns);
    Emulator e(g.columns, g.rows);
    Renderer r;
    r.resize(g.columns, g.rows);
    r.setDepth(g.depth);
    std::vector<uint16_t> cells(static_cast<size_t>(g.columns) * g.rows);
    for (auto& c : cells) c = cell(randomByte(rng), randomAttr(rng));
    std::string out;
    r.render(cells.data(), 0, g.rows - 1, out);
    e.write(out);
    ASSERT_TRUE(screenMatches(e, r, cells)) << "after the first paint";

    for (int step = 0; step < 200; ++step) {
        // Change a run of cells (a text, a box, a cursor), then refresh the
        // rows it covers, as the screens do.
        const int y = std::uniform_int_distribution<int>(0, g.rows - 1)(rng);
        const int x = std::uniform_int_distribution<int>(0, g.columns - 1)(rng);
        // A run may be two rows long and so touch three of them; the loop below cuts it off at the
        // end of the screen.
        const int n = std::uniform_int_distribution<int>(1, 2 * g.columns)(rng);
        const size_t first = static_cast<size_t>(y) * g.columns + x;
        // Every fifth step keeps the characters and replaces only the attributes, so a change of
        // colour alone must be noticed too.
        const bool attrOnly = step % 5 == 0;
        const uint8_t attr = randomAttr(rng);
        for (size_t i = first; i < first + n && i < cells.size(); ++i)
            cells[i] = attrOnly ? static_cast<uint16_t>((cells[i] & 0xFF) | attr << 8) : cell(randomByte(rng), attr);
        // The row of the last changed cell. With 80 columns, y = 3, x = 70 and n = 100, the run
        // covers cells 310 to 409, and 409 / 80 gives row 5.
        const int last = static_cast<int>(std::min(first + n - 1, cells.size() - 1) / g.columns);
        out.clear();
        if (step == 100) {
            uint8_t regs[17];
            std::memcpy(regs, hostterm::kDefaultPalette, 17);
            regs[0] = 0x08;
            regs[1] = 0x11;
            // The render below still names only rows y to last while the comparison covers the
            // whole screen, so recoloured cells outside those rows have to be sent as well.
            r.setPalette(regs);  // the program's palette: every cell recoloured
        }
        // The emulator keeps its contents across this call, so whatever is sent again has to land
        // on the same cells.
        if (step == 150) r.invalidate();
        r.render(cells.data(), y, last, out);
        e.write(out);
        ASSERT_TRUE(screenMatches(e, r, cells)) << "after step " << step;
    }
}

// The odd width of 81 leaves at least one cell in a row without a partner, however the bytes pair
// up.
INSTANTIATE_TEST_SUITE_P(Sizes, RendererInEmulator,
                         ::testing::Values(Geometry{80, 25, ColourDepth::ansi16},
                                           Geometry{80, 25, ColourDepth::indexed256},
                                           Geometry{132, 50, ColourDepth::direct},
                                           Geometry{81, 30, ColourDepth::direct}));

TEST(RendererInEmulator, AmbiguousWideTerminalGetsAsciiFrames) {
    Emulator e(80, 25);
    Renderer r;
    r.resize(80, 25);
    r.setAmbiguousWide(true);
    std::vector<uint16_t> cells(80 * 25, cell(' ', 0x1F));
    // By column: frame codes in 0 to 4, the arrow in 5, a lone lead and a blank in 6 and 7, then
    // the pairs for α in 8 and 漢 in 10.
    const uint8_t frame[] = {0x01, 0x06, 0x16, 0x02, 0x05, 0x1B, 0x81, ' ', 0x83, 0xBF, 0x8A, 0xBF};
    for (size_t i = 0; i < sizeof frame; ++i) cells[i] = cell(frame[i], 0x14);
    std::string out;
    r.render(cells.data(), 0, 24, out);
    e.write(out);
    // Frame codes and the lone lead byte as ASCII; pairs stay themselves.
    EXPECT_EQ(e.at(0, 0).chars[0], uint32_t('+'));
    EXPECT_EQ(e.at(1, 0).chars[0], uint32_t('-'));
    EXPECT_EQ(e.at(4, 0).chars[0], uint32_t('|'));
    EXPECT_EQ(e.at(5, 0).chars[0], uint32_t('<'));
    EXPECT_EQ(e.at(6, 0).chars[0], uint32_t('?'));
    // α has an ambiguous width too, but its pair already owns two cells, so drawing it wide shifts
    // nothing.
    EXPECT_EQ(e.at(8, 0).chars[0], uint32_t(U'α'));
    EXPECT_EQ(e.at(10, 0).chars[0], uint32_t(U'漢'));
}

// A double-byte character is one glyph over two cells: the sector editor's
// cursor or a mark on either half shows on the whole character, the cursor
// before a mark.
TEST(RendererInEmulator, APairShowsTheAttributeOfTheHalfThatStandsOut) {
    struct Case {
        const char* what;
        uint8_t lead, trail, shown;
    } cases[] = {
        {"both normal", 0x1F, 0x1F, 0x1F},
        {"cursor on the first byte", 0xE1, 0x1F, 0xE1},
        {"cursor on the second byte", 0x1F, 0xE1, 0xE1},
        {"mark on the second byte", 0x1F, 0xB1, 0xB1},
        {"mark first, cursor second", 0xB1, 0xE1, 0xE1},
        {"cursor first, mark second", 0xE1, 0xB1, 0xE1},
        {"two other colours: the first", 0x1A, 0x1C, 0x1A},
    };
    for (const Case& c : cases) {
        Emulator e(80, 25);
        Renderer r;
        r.resize(80, 25);
        // With indexed colours the emulator's cells hold palette numbers, which can be compared
        // directly with the renderer's own table.
        r.setDepth(ColourDepth::indexed256);
        std::vector<uint16_t> cells(80 * 25, cell(' ', 0x1F));
        cells[10] = cell(0x8A, c.lead);  // 漢
        cells[11] = cell(0xBF, c.trail);
        std::string out;
        r.render(cells.data(), 0, 24, out);
        e.write(out);
        const vtermscreen::Colours colours = vtermscreen::coloursOf(r);
        const VTermScreenCell got = e.at(10, 0);
        EXPECT_EQ(got.chars[0], uint32_t(U'漢')) << c.what;
        EXPECT_EQ(got.width, 2) << c.what;
        // The colour is a union, so its index may be read only once the type is known to be
        // indexed.
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg) && VTERM_COLOR_IS_INDEXED(&got.bg)) << c.what;
        // The low four bits choose the foreground and the high four the background: 0xE1 is colour
        // 1 on colour 14.
        EXPECT_EQ(got.fg.indexed.idx, colours.index[c.shown & 15]) << c.what;
        EXPECT_EQ(got.bg.indexed.idx, colours.index[c.shown >> 4]) << c.what;
    }
}

TEST(RendererInEmulator, SmallerTerminalGetsNoCellsOutsideIt) {
    // The window shrank below the shadow buffer: nothing wraps or scrolls.
    Emulator e(60, 20);
    Renderer r;
    r.resize(80, 25);
    r.setTerminalSize(60, 20);
    std::vector<uint16_t> cells(80 * 25);
    // Each row is filled with its own letter, A for row 0 and T for row 19, so a wrapped or
    // scrolled row would show up as a wrong letter.
    for (int i = 0; i < 80 * 25; ++i) cells[i] = cell(static_cast<uint8_t>('A' + (i / 80) % 26), 0x1F);
    // A double-width character across the new right edge stays away.
    cells[58] = cell(0x8A, 0x1F);
    cells[59] = cell(0xBF, 0x1F);
    // In row 1 the lead falls in column 59, the last visible one, and its trail in column 60
    // outside; the pair in row 0 ends exactly at the edge and is drawn.
    cells[59 + 80] = cell(0x8A, 0x1F);
    cells[60 + 80] = cell(0xBF, 0x1F);
    std::string out;
    r.render(cells.data(), 0, 24, out);
    e.write(out);
    EXPECT_EQ(e.at(0, 0).chars[0], 'A');
    EXPECT_EQ(e.at(58, 0).chars[0], uint32_t(U'漢'));
    EXPECT_EQ(e.at(0, 19).chars[0], 'T');
    EXPECT_EQ(e.at(59, 19).chars[0], 'T');
    EXPECT_EQ(e.at(59, 1).chars[0], 0u) << "half a character is not drawn";
}

#endif  // TORV_HAVE_VTERM

}  // namespace

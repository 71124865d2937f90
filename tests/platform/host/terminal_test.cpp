// The host terminal driven through pipes: when the alternate screen and the
// kitty keyboard protocol come and go, what the console streams write, the
// shift state rules, type-ahead and the coalescing of refreshes.
#include "platform/host/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/cp932.h"

using hostterm::Terminal;
using hostterm::TerminalConfig;

namespace {

// The test plays the terminal: it types into one pipe and reads what Terminal writes from the
// other.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hostterm::makePipe(inRead, inWrite));
        ASSERT_TRUE(hostterm::makePipe(outRead, outWrite));
        TerminalConfig c;
        c.inFd = inRead;
        c.outFd = outWrite;
        // Pipes are not terminals, so without this setting Terminal would treat the output as a
        // file and draw no screen.
        c.interactive = 1;
        c.columns = 80;
        c.rows = 25;
        // The name selects the 256-colour depth, which the palette test relies on when it looks
        // for a 48;5;N sequence.
        c.term = "xterm-256color";
        c.colorterm = "";
        term = new Terminal(c);
    }
    void TearDown() override {
        // The object goes before its pipes, so it never outlives the descriptors it was given.
        delete term;
        for (int fd : {inRead, inWrite, outRead, outWrite}) hostterm::closeFd(fd);
    }
    void type(const std::string& bytes) { hostterm::writeBytes(inWrite, bytes); }
    // Reading drains the pipe: each call returns what was written since the previous one. Calls
    // whose result is ignored discard earlier output, so that later checks see new bytes only.
    std::string output() { return hostterm::readAvailable(outRead); }
    // Writes to the shadow buffer only; nothing reaches the terminal before a refresh. The inner
    // cast to uint8_t keeps bytes from 0x80 up from being sign-extended over the attribute. There
    // is no bounds check, and the text ends at its first zero byte.
    void put(int x, int y, const char* text, uint8_t attr = 0x1F) {
        uint16_t* cells = term->cells();
        for (int i = 0; text[i]; ++i)
            cells[y * 80 + x + i] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
    }
    // A refresh takes a cell offset and a count, here one full row. It may be held back, so tests
    // that inspect the drawing call flush afterwards.
    void refreshRow(int y) { term->refresh(static_cast<size_t>(y) * 80, 80); }

    int inRead = -1, inWrite = -1, outRead = -1, outWrite = -1;
    Terminal* term = nullptr;
};

TEST_F(TerminalTest, AlternateScreenComesWithTheFirstDrawing) {
    EXPECT_EQ(term->videoInfo().mode, 3);
    EXPECT_EQ(term->videoInfo().columns, 80);
    EXPECT_EQ(term->videoInfo().rows, 25);
    // A line written before any drawing stays on the normal screen, in UTF-8.
    std::string line = cp932::fromUtf8("TORV.EXEに戻ります。\r\n");
    term->writeOut(line.data(), line.size());
    // Comparing the whole output also proves that no escape sequence was sent along with the line.
    EXPECT_EQ(output(), "TORV.EXEに戻ります。\r\n");
    EXPECT_FALSE(term->inAltScreen());

    put(0, 0, "menu");
    refreshRow(0);
    term->flush();
    std::string out = output();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u) << "enters the alternate screen first";
    // The kitty query is followed by a device attributes request, which terminals commonly answer.
    // If only the second answer arrives, the protocol is not supported.
    EXPECT_NE(out.find("\x1b[?u\x1b[c"), std::string::npos) << "asks for the kitty keyboard protocol";
    EXPECT_NE(out.find("\x1b[>4;1m\x1b[?1036s\x1b[?1036h"), std::string::npos)
        << "asks for modified keys and Alt as an Esc prefix";
    EXPECT_NE(out.find("menu"), std::string::npos);

    term->suspend();
    out = output();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    // A missing first sequence would give npos, the largest value, and fail the comparison as
    // well.
    EXPECT_LT(out.find("\x1b[>4m\x1b[?1036r"), out.find("\x1b[?1049l")) << "gives both back before leaving";
    EXPECT_EQ(out.find("\x1b[<u"), std::string::npos) << "nothing to pop: the terminal never answered";
    term->resume();
    put(0, 1, "again");
    refreshRow(1);
    term->flush();
    out = output();
    EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u);
    EXPECT_NE(out.find("menu"), std::string::npos) << "the whole screen is painted again";
    EXPECT_NE(out.find("again"), std::string::npos);
}

TEST_F(TerminalTest, KittyFlagsArePushedInTheAlternateScreenAndPoppedBeforeLeaving) {
    put(0, 0, "x");
    refreshRow(0);
    output();
    type("\x1b[?0u\x1b[?62;22c");
    // Polling is what reads the two answers. They are consumed without becoming keys, and the
    // flags are pushed in response.
    EXPECT_FALSE(term->keyAvailable());
    // 31 is the sum of the protocol's five flags, 1 + 2 + 4 + 8 + 16.
    EXPECT_EQ(output(), "\x1b[>31u");

    // Modifiers held on their own are the shift state.
    type("\x1b[57441;2u");
    EXPECT_FALSE(term->keyAvailable());
    // The modifier field is 1 plus a bit sum: 2 means Shift. In the next report 6 is 1 + 1 + 4,
    // Shift and Ctrl.
    EXPECT_EQ(term->shiftState(), hostterm::kLeftShift);
    type("\x1b[57442;6u");
    EXPECT_FALSE(term->keyAvailable());
    EXPECT_EQ(term->shiftState(), hostterm::kLeftShift | hostterm::kCtrl);
    // The suffix :3 marks a release. Shift goes first while Ctrl is still held (5 is 1 + 4), then
    // Ctrl, which leaves no modifier.
    type("\x1b[57441;5:3u\x1b[57442;1:3u");
    EXPECT_FALSE(term->keyAvailable());
    EXPECT_EQ(term->shiftState(), 0);

    term->suspend();
    std::string out = output();
    // The protocol keeps separate flag stacks for the normal and the alternate screen, so a pop
    // sent after leaving would act on the wrong one.
    size_t pop = out.find("\x1b[<u"), leave = out.find("\x1b[?1049l");
    ASSERT_NE(pop, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(pop, leave);
    term->resume();
    refreshRow(0);
    term->flush();
    out = output();
    EXPECT_NE(out.find("\x1b[>31u"), std::string::npos) << "pushed again with the screen";
    EXPECT_EQ(out.find("\x1b[?u"), std::string::npos) << "asked only once";

    // The final restore must keep the same order as suspend.
    term->restore();
    out = output();
    pop = out.find("\x1b[<u");
    leave = out.find("\x1b[?1049l");
    ASSERT_NE(pop, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(pop, leave);
}

TEST_F(TerminalTest, TerminalDrawingAmbiguousCharactersWideGetsAsciiFrames) {
    put(0, 0, "\x01\x06\x02");
    refreshRow(0);
    term->flush();
    std::string out = output();
    EXPECT_NE(out.find("\x1b[6n"), std::string::npos) << "asks where a box-drawing line left the cursor";
    EXPECT_NE(out.find("┌"), std::string::npos);
    EXPECT_EQ(out.find("+-+"), std::string::npos);
    type("\x1b[1;3R");  // two columns wide
    // The report names column 3, counted from 1, so the line drawn from column 1 took two columns.
    // The frames are then redrawn as ASCII although no cell has changed.
    EXPECT_FALSE(term->keyAvailable()) << "the answer is no key";
    term->flush();
    EXPECT_NE(output().find("+-+"), std::string::npos);
    // Later the same bytes are Shift+F3 again.
    type("\x1b[1;2R");
    // A cursor report and Shift+F3 share this form, so a report may be taken as an answer only
    // while one is awaited.
    ASSERT_TRUE(term->keyAvailable());
    // Key codes follow the PC BIOS: scan code in the high byte, character in the low one. Function
    // keys have character 0.
    EXPECT_EQ(term->readKey(), 0x5600);
}

TEST_F(TerminalTest, TerminalDrawingAmbiguousCharactersNarrowKeepsTheFrames) {
    put(0, 0, "\x01\x06\x02");
    refreshRow(0);
    term->flush();
    std::string out = output();
    type("\x1b[1;2R");
    EXPECT_FALSE(term->keyAvailable());
    // Other corners are drawn because unchanged cells would not be sent again, and the output
    // would then prove nothing.
    put(0, 0, "\x03\x06\x04");
    refreshRow(0);
    term->flush();
    out = output();
    EXPECT_NE(out.find("└"), std::string::npos);
    EXPECT_NE(out.find("┘"), std::string::npos);
    EXPECT_EQ(out.find("+"), std::string::npos);
}

TEST_F(TerminalTest, ShiftStateOfTheKeyAtTheHeadThenOfTheKeyJustRead) {
    type("A");
    ASSERT_TRUE(term->keyAvailable());
    EXPECT_EQ(term->shiftState(), hostterm::kLeftShift) << "an upper-case letter counts as shifted";
    EXPECT_EQ(term->readKey(), 0x1E41);
    EXPECT_EQ(term->shiftState(), hostterm::kLeftShift) << "until a poll finds no key";
    EXPECT_FALSE(term->keyAvailable());
    EXPECT_EQ(term->shiftState(), 0);
}

TEST_F(TerminalTest, DroppingTheRestOfAKeystrokeKeepsLaterKeys) {
    // The literal is split before b because b is a hex digit and would otherwise be read as part
    // of the escape \x82.
    type("\xe3\x81\x82" "b\xe6\xbc\xa2");  // あ b 漢
    ASSERT_TRUE(term->keyAvailable());
    // あ is 0x82 0xA0 in code page 932 and arrives as two reads, one byte each, with scan code 0.
    EXPECT_EQ(term->readKey(), 0x0082);
    term->dropRestOfKeystroke();  // the trail byte of あ
    EXPECT_EQ(term->readKey(), 0x3062);
    term->dropRestOfKeystroke();  // nothing of 'b' is left: 漢 stays
    EXPECT_EQ(term->readKey(), 0x008A);
    EXPECT_EQ(term->readKey(), 0x00BF);
    EXPECT_FALSE(term->keyAvailable());
}

TEST_F(TerminalTest, ConsoleClearAndBeep) {
    put(0, 0, "text");
    refreshRow(0);
    term->flush();
    output();
    const char clear[] = "\x1b[2J\n";
    term->writeOut(clear, sizeof clear - 1);
    std::string out = output();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find('\n'), std::string::npos) << "the line end of the clear is not written";
    // A cleared cell is a blank with attribute 0x07, not zero.
    EXPECT_EQ(term->cells()[0], 0x0720) << "the shadow buffer is cleared too";
    // Drawing the same text again sends it again.
    put(0, 0, "text");
    refreshRow(0);
    term->flush();
    EXPECT_NE(output().find("text"), std::string::npos);
    term->writeOut("\x07", 1);
    EXPECT_EQ(output(), "\a");
}

TEST_F(TerminalTest, BurstsOfRefreshesAreCoalescedAndShownBeforeWaiting) {
    put(0, 0, "start");
    refreshRow(0);
    term->flush();
    output();
    // The counter is compared by difference, since the first drawing has already raised it.
    const long before = term->flushes();
    const auto t0 = std::chrono::steady_clock::now();
    char text[16];
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(text, sizeof text, "%08d", i);
        put(13, 4, text);
        term->refresh(4 * 80 + 13, 8);
    }
    // The limit grows with the time measured, so a slow machine does not fail it: 50 ms allows 3
    // updates, plus one for the fraction of an interval.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // At most one terminal update per 1/60 s, however many refreshes.
    EXPECT_LE(term->flushes() - before, static_cast<long>(ms * 60 / 1000) + 1) << "in " << ms << " ms";
    EXPECT_LT(term->flushes() - before, 2000);
    // Waiting for a key puts everything on the terminal first.
    EXPECT_FALSE(term->keyAvailable());
    EXPECT_FALSE(term->keyAvailable());
    std::string out = output();
    EXPECT_NE(out.find("1999"), std::string::npos) << "the last refresh is shown";
}

TEST_F(TerminalTest, PaletteChangeRecoloursTheScreen) {
    // Attribute 0x10 has colour 1 as its background, so a change to register 1 must show up in a
    // background sequence.
    put(0, 0, "x", 0x10);
    refreshRow(0);
    term->flush();
    output();
    uint8_t regs[17];
    // The registers are read, changed in one place and written back, so the other colours stay as
    // they were.
    term->getPalette(regs);
    EXPECT_EQ(regs[1], 0x01);
    regs[1] = 0x11;
    term->setPalette(regs);
    term->flush();
    std::string out = output();
    // Colour 1 is now EGA 0x11, the nearest of 256 colours to #0055AA.
    EXPECT_NE(out.find("48;5;" + std::to_string(hostterm::nearest256(hostterm::egaToRgb(0x11)))), std::string::npos);
    // The character is sent again although its cell is the same, because its colour on the
    // terminal is out of date.
    EXPECT_NE(out.find('x'), std::string::npos);
}

TEST(TerminalWithoutScreen, OutputToAFileIsNotATextScreen) {
    int r = -1, w = -1;
    ASSERT_TRUE(hostterm::makePipe(r, w));
    TerminalConfig c;
    c.inFd = hostterm::quietInputFd();
    c.outFd = w;  // a pipe is no terminal
    c.term = "xterm";
    {
        Terminal t(c);
        // Any mode other than 3, the PC's 80x25 colour text mode, tells the program that there is
        // no text screen.
        EXPECT_NE(t.videoInfo().mode, 3);
        std::string s = cp932::fromUtf8("メモリー不足です。\n");
        t.writeOut(s.data(), s.size());
        t.refresh(0, 80);
        // The refresh before this must add nothing, so the output is exactly the line, converted
        // to UTF-8.
        EXPECT_EQ(hostterm::readAvailable(r), "メモリー不足です。\n") << "text only, no screen drawing";
    }
    TerminalConfig dumb = c;
    dumb.interactive = -1;
    dumb.term = "dumb";
    Terminal t2(dumb);
    EXPECT_NE(t2.videoInfo().mode, 3);
    hostterm::closeFd(r);
    hostterm::closeFd(w);
    hostterm::closeFd(c.inFd);
}

}  // namespace

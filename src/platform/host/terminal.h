// The host terminal: screen and keyboard of the host backend over a pair of
// file descriptors. Raw mode, the alternate screen, the kitty keyboard
// protocol, coalesced output of the shadow buffer, decoded keys with their
// shift state, and the idle wait of a key loop that polls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/term_keys.h"
#include "platform/host/term_render.h"
#include "platform/platform.h"

namespace hostterm {

struct TerminalConfig {
    int inFd = 0;
    int outFd = 1;
    // -1: decide from the descriptors and TERM; 0/1 forces it (benchmarks).
    int interactive = -1;
    const char* term = nullptr;       // TERM, nullptr: from the environment
    const char* colorterm = nullptr;  // COLORTERM, nullptr: from the environment
    // Columns and rows when the descriptor does not tell (0: ask it).
    int columns = 0, rows = 0;
};

class Terminal {
public:
    explicit Terminal(const TerminalConfig& config);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    plat::VideoInfo videoInfo();
    uint16_t* cells();
    void refresh(size_t first, size_t count);
    void setCursorShape(uint16_t shape);
    void getPalette(uint8_t regs[17]);
    void setPalette(const uint8_t regs[17]);
    void writeOut(const char* bytes, size_t n);
    void writeErr(const char* bytes, size_t n);
    bool keyAvailable();
    uint16_t readKey();
    // The window's new size, noted by a resize, becomes the screen's size.
    bool takeResize();
    void dropRestOfKeystroke();
    uint8_t shiftState();
    // Something other than the screen happened (a disk transfer): the next
    // poll for a key returns at once.
    void noteActivity() { activity_ = true; }

    // Everything refreshed goes to the terminal now.
    void flush();
    void suspend();
    void resume();
    // Restores the terminal as found. Uses only async-signal-safe calls.
    void restore();
    // A window size change was signalled.
    void noteResize();

    // Counters for benchmarks and tests.
    long bytesWritten() const { return bytesWritten_; }
    long flushes() const { return flushes_; }
    bool interactive() const { return interactive_; }
    bool inAltScreen() const { return alt_; }

private:
    void ensureGeometry();
    void ensureRaw();
    void ensureScreen();
    void leaveScreen();
    void writeRaw(const char* data, size_t n);
    void writeRaw(const std::string& s) { writeRaw(s.data(), s.size()); }
    void flushIfDue(long now = -1);  // now in ms, -1: read the clock
    // Reads what the terminal sent; waits up to timeoutMs (-1 forever) for
    // the first byte.
    void pump(long timeoutMs);
    void takeReplies();
    int liveConsoleShift();
    void handleResize();
    long nowMs() const;
    long coarseMs() const;
    void clearScreen();

    TerminalConfig config_;
    bool interactive_ = false;
    bool geometryKnown_ = false;
    plat::VideoInfo video_;
    std::vector<uint16_t> cells_;
    std::vector<uint16_t> visible_;  // cells as refresh made them visible
    int dirtyTop_ = -1, dirtyBottom_ = -1;
    long lastFlush_ = -1000;
    Renderer renderer_;
    KeyDecoder decoder_;
    uint8_t palette_[17];
    bool cursorVisible_ = true;

    bool raw_ = false;
    bool alt_ = false;
    bool suspended_ = false;
    bool kittyQueried_ = false;
    bool kittyPushed_ = false;
    bool consoleShiftWorks_ = false;
    int termColumns_ = 0, termRows_ = 0;
    // The window's size differs from the screen's until takeResize.
    bool sizeChangePending_ = false;

    // Key state.
    uint8_t lastReadShift_ = 0;
    bool lastPollEmpty_ = false;
    bool activity_ = true;
    long lastPumpMs_ = -1000000;

    long bytesWritten_ = 0;
    long flushes_ = 0;
    std::string out_;
    // Console lines written over a cleared screen and not drawn over since:
    // they stay on the normal screen when the program's screen goes.
    std::string consoleLines_;
};

// Seconds of processor time this process used so far (user + system).
double processCpuSeconds();
// A descriptor that never has input and never ends (the read end of a pipe
// whose write end stays open); for measuring an idle key loop.
int quietInputFd();
// A descriptor that swallows output.
int nullOutputFd();
// A pipe for driving a Terminal from a test: false when none can be made.
bool makePipe(int& readFd, int& writeFd);
void writeBytes(int fd, const std::string& bytes);
// What can be read from fd without waiting.
std::string readAvailable(int fd);
void closeFd(int fd);

}  // namespace hostterm

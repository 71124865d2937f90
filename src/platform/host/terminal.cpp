#include "platform/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__linux__)
#include <linux/tiocl.h>
#endif

#include "platform/cp932.h"

namespace hostterm {

namespace {

// The terminal settings found at start; restored on every way out.
struct termios savedTermios;
bool savedTermiosValid = false;

// Wakes a waiting poll when a signal arrives.
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t resizePending = 0;

// Idle wait of a polling key loop: long enough to cost nothing, short enough
// that a key bar following the Linux console's shift keys keeps up. Input
// ends the wait at once.
constexpr long kIdleWaitMs = 30;
// At most one terminal update per 1/60 s while refreshes come in a burst.
constexpr long kFrameMs = 17;
// How often a poll between units of work asks the terminal for input.
constexpr long kBusyPollMs = 1;

// Kitty keyboard flags: disambiguate, report event types, alternate keys,
// all keys as escape codes (modifiers pressed and released on their own),
// associated text.
constexpr const char* kKittyPush = "\x1b[>31u";
constexpr const char* kKittyPop = "\x1b[<u";
// Without the kitty protocol: xterm's modifyOtherKeys level 1 reports keys
// such as Shift+Enter with their modifiers, and metaSendsEscape makes Alt an
// Esc prefix instead of an 8-bit character (Alt+H, the help key). Terminals
// that know neither ignore both.
constexpr const char* kKeysOn = "\x1b[>4;1m\x1b[?1036s\x1b[?1036h";
constexpr const char* kKeysOff = "\x1b[>4m\x1b[?1036r";

void writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd p = {fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
}

void writeLiteral(int fd, const char* s) { writeAll(fd, s, std::strlen(s)); }

bool windowSize(int fd, int& columns, int& rows) {
    struct winsize ws;
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
        return true;
    }
    return false;
}

}  // namespace

void wakeFromSignal() {
    if (wakePipe[1] >= 0) {
        char c = 1;
        ssize_t r = ::write(wakePipe[1], &c, 1);
        (void)r;
    }
}

void signalResize() {
    resizePending = 1;
    wakeFromSignal();
}

void openWakePipe() {
    if (wakePipe[0] >= 0) return;
    if (::pipe(wakePipe) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }
    for (int fd : wakePipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

Terminal::Terminal(const TerminalConfig& config) : config_(config) {
    std::memcpy(palette_, kDefaultPalette, sizeof palette_);
}

Terminal::~Terminal() {
    flush();
    restore();
}

long Terminal::nowMs() const {
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

long Terminal::coarseMs() const {
    // The kernel's tick clock: a few milliseconds coarse, but reading it
    // costs a fraction of the precise clock, which matters on the paths taken
    // once per sector of a long search.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Terminal::ensureGeometry() {
    if (geometryKnown_) return;
    geometryKnown_ = true;
    const char* term = config_.term ? config_.term : std::getenv("TERM");
    const char* colorterm = config_.colorterm ? config_.colorterm : std::getenv("COLORTERM");
    if (config_.interactive >= 0) {
        interactive_ = config_.interactive != 0;
    } else {
        interactive_ = ::isatty(config_.inFd) && ::isatty(config_.outFd) && !(term && std::strcmp(term, "dumb") == 0);
    }
    video_.mode = interactive_ ? 3 : 7;
    int columns = 80, rows = 25;
    if (config_.columns > 0 && config_.rows > 0) {
        columns = config_.columns;
        rows = config_.rows;
    } else if (!windowSize(config_.outFd, columns, rows)) {
        windowSize(config_.inFd, columns, rows);
    }
    columns = std::clamp(columns, 1, 1000);
    rows = std::clamp(rows, 1, 255);
    video_.columns = static_cast<uint16_t>(columns);
    video_.rows = static_cast<uint8_t>(rows);
    termColumns_ = columns;
    termRows_ = rows;
    cells_.assign(static_cast<size_t>(columns) * rows, 0x0720);
    visible_ = cells_;
    renderer_.resize(columns, rows);
    renderer_.setTerminalSize(columns, rows);
    renderer_.setDepth(colourDepthFor(term, colorterm));
    renderer_.setPalette(palette_);
    decoder_.setFamily(familyForTerm(term));
#if defined(__linux__)
    if (interactive_ && decoder_.family() == TermFamily::linuxConsole) {
        char arg = TIOCL_GETSHIFTSTATE;
        consoleShiftWorks_ = ::ioctl(config_.inFd, TIOCLINUX, &arg) == 0;
    }
#endif
}

plat::VideoInfo Terminal::videoInfo() {
    if (!geometryKnown_) ensureGeometry();
    return video_;
}

uint16_t* Terminal::cells() {
    if (!geometryKnown_) ensureGeometry();
    return cells_.data();
}

void Terminal::ensureRaw() {
    if (!interactive_ || raw_ || suspended_) return;
    raw_ = true;
    if (!savedTermiosValid) {
        if (::tcgetattr(config_.inFd, &savedTermios) != 0) return;
        savedTermiosValid = true;
    }
    struct termios t = savedTermios;
    // Ctrl+C, Ctrl+S, Ctrl+Q, Ctrl+V reach the program; Enter arrives as CR.
    t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before keep waiting.
    ::tcsetattr(config_.inFd, TCSANOW, &t);
}

void Terminal::ensureScreen() {
    if (!interactive_ || suspended_) return;
    ensureRaw();
    if (alt_) return;
    std::string s = "\x1b[?1049h";
    s += kKeysOn;
    if (!cursorVisible_) s += "\x1b[?25l";
    if (!kittyQueried_) {
        // How wide the terminal draws an ambiguous character: a box-drawing
        // line at the home position and the cursor position after it.
        s += "\x1b[H\xe2\x94\x80\x1b[6n";
        // Row 1, column 2 or 3 (1 on a one-column screen).
        decoder_.expectPositionReportAt(1, 1, 3, nowMs());
        // The flags query, then the device attributes every terminal answers:
        // an answer to the first before the second means the protocol is there.
        s += "\x1b[?u\x1b[c";
        kittyQueried_ = true;
    } else if (decoder_.kittyReplied) {
        s += kKittyPush;
        kittyPushed_ = true;
    }
    writeRaw(s);
    alt_ = true;
    renderer_.invalidate();
}

void Terminal::leaveScreen() {
    std::string s;
    if (kittyPushed_) s += kKittyPop;
    if (alt_) {
        s += kKeysOff;
        s += "\x1b[0m\x1b[?25h\x1b[?1049l";
        s += consoleLines_;
    }
    consoleLines_.clear();
    kittyPushed_ = false;
    alt_ = false;
    if (!s.empty()) writeRaw(s);
}

void Terminal::takeReplies() {
    if (decoder_.reportedColumn > 0) {
        // Column 3 after one character: ambiguous characters are wide here.
        renderer_.setAmbiguousWide(decoder_.reportedRow == 1 && decoder_.reportedColumn >= 3);
        decoder_.reportedColumn = 0;
        if (alt_) flushIfDue();
    }
    if (decoder_.kittyReplied && alt_ && !kittyPushed_ && !suspended_) {
        writeRaw(kKittyPush, std::strlen(kKittyPush));
        kittyPushed_ = true;
    }
}

void Terminal::writeRaw(const char* data, size_t n) {
    writeAll(config_.outFd, data, n);
    bytesWritten_ += static_cast<long>(n);
}

void Terminal::refresh(size_t first, size_t count) {
    if (!geometryKnown_) ensureGeometry();
    const size_t total = cells_.size();
    if (first >= total || count == 0) return;
    count = std::min(count, total - first);
    // A search refreshes a few header cells for every sector it reads: the
    // checks below stay inline and the rows are worked out only when the
    // cells lie outside the rows already waiting for the next flush.
    bool changed = false;
    if (count <= 32) {
        // A few cells (the usual case in a burst): compared and copied in one pass.
        uint16_t* const seen = &visible_[first];
        const uint16_t* const now = &cells_[first];
        uint64_t differ = 0;
        size_t i = 0;
        for (; i + 4 <= count; i += 4) {  // four cells to a word
            uint64_t was, is;
            std::memcpy(&was, seen + i, sizeof was);
            std::memcpy(&is, now + i, sizeof is);
            differ |= was ^ is;
            std::memcpy(seen + i, &is, sizeof is);
        }
        for (; i < count; ++i) {
            differ |= static_cast<uint64_t>(seen[i] ^ now[i]);
            seen[i] = now[i];
        }
        changed = differ != 0;
    } else if (std::memcmp(&visible_[first], &cells_[first], count * sizeof(uint16_t)) != 0) {
        std::memcpy(&visible_[first], &cells_[first], count * sizeof(uint16_t));
        changed = true;
    }
    if (changed) {
        const size_t columns = video_.columns;
        if (dirtyTop_ < 0 || first < static_cast<size_t>(dirtyTop_) * columns ||
            first + count > static_cast<size_t>(dirtyBottom_ + 1) * columns) {
            const int top = static_cast<int>(first / columns);
            const int bottom = static_cast<int>((first + count - 1) / columns);
            dirtyTop_ = dirtyTop_ < 0 ? top : std::min(dirtyTop_, top);
            dirtyBottom_ = std::max(dirtyBottom_, bottom);
        }
        activity_ = true;
    }
    if (!interactive_) return;
    if (!raw_ || !alt_) ensureScreen();  // nothing to do once both are set
    flushIfDue();
}

void Terminal::flushIfDue(long now) {
    if (dirtyTop_ < 0 && !renderer_.pendingWholeRepaint()) return;
    if (now < 0) now = coarseMs();
    if (now - lastFlush_ >= kFrameMs) flush();
}

void Terminal::flush() {
    if (!alt_ || suspended_) return;
    if (dirtyTop_ < 0 && !renderer_.pendingWholeRepaint()) return;
    out_.clear();
    if (cursorVisible_) out_ += "\x1b[?25l";
    renderer_.render(visible_.data(), std::max(dirtyTop_, 0), std::max(dirtyBottom_, 0), out_);
    if (cursorVisible_) out_ += "\x1b[?25h";
    dirtyTop_ = dirtyBottom_ = -1;
    writeRaw(out_);
    lastFlush_ = coarseMs();
    ++flushes_;
}

void Terminal::setCursorShape(uint16_t shape) {
    bool visible = ((shape >> 8) & 0x20) == 0;
    if (visible == cursorVisible_) return;
    cursorVisible_ = visible;
    if (alt_) writeRaw(visible ? "\x1b[?25h" : "\x1b[?25l", 6);
}

void Terminal::getPalette(uint8_t regs[17]) { std::memcpy(regs, palette_, 17); }

void Terminal::setPalette(const uint8_t regs[17]) {
    ensureGeometry();
    if (std::memcmp(palette_, regs, 17) == 0) return;
    std::memcpy(palette_, regs, 17);
    renderer_.setPalette(palette_);
    activity_ = true;
    if (alt_) flushIfDue();
}

void Terminal::clearScreen() {
    consoleLines_.clear();
    std::fill(cells_.begin(), cells_.end(), static_cast<uint16_t>(0x0720));
    std::fill(visible_.begin(), visible_.end(), static_cast<uint16_t>(0x0720));
    dirtyTop_ = dirtyBottom_ = -1;
    renderer_.invalidate();
    activity_ = true;
    if (alt_ && !suspended_) flush();
}

void Terminal::writeOut(const char* bytes, size_t n) {
    ensureGeometry();
    if (!interactive_) {
        std::string text = cp932::toUtf8(std::string_view(bytes, n));
        writeAll(config_.outFd, text.data(), text.size());
        return;
    }
    std::string seg;
    auto emit = [&] {
        if (seg.empty()) return;
        std::string text = cp932::toUtf8(seg);
        seg.clear();
        if (alt_) {
            flush();
            writeRaw(text);
            consoleLines_ += text;
            renderer_.clearedByOthers();  // the cells it wrote over are sent again
        } else {
            writeRaw(text);
        }
    };
    size_t i = 0;
    while (i < n) {
        if (n - i >= 4 && std::memcmp(bytes + i, "\x1b[2J", 4) == 0) {
            emit();
            clearScreen();
            i += 4;
            if (i < n && bytes[i] == '\r') ++i;
            if (i < n && bytes[i] == '\n') ++i;
            continue;
        }
        if (bytes[i] == 0x07) {
            emit();
            writeRaw("\a", 1);
            ++i;
            continue;
        }
        seg += bytes[i++];
    }
    emit();
}

void Terminal::writeErr(const char* bytes, size_t n) {
    std::string text = cp932::toUtf8(std::string_view(bytes, n));
    writeAll(2, text.data(), text.size());
}

int Terminal::liveConsoleShift() {
#if defined(__linux__)
    if (!consoleShiftWorks_) return -1;
    char arg = TIOCL_GETSHIFTSTATE;
    if (::ioctl(config_.inFd, TIOCLINUX, &arg) != 0) return -1;
    auto s = static_cast<uint8_t>(arg);
    // Console bits: 0 Shift, 1 AltGr, 2 Ctrl, 3 Alt, 4 left Shift, 5 right Shift.
    uint8_t r = 0;
    if (s & 0x10) r |= kLeftShift;
    if (s & 0x20) r |= kRightShift;
    if ((s & 0x01) && !(r & (kLeftShift | kRightShift))) r |= kLeftShift;
    if (s & 0x04) r |= kCtrl;
    if (s & 0x08) r |= kAlt;
    return r;
#else
    return -1;
#endif
}

void Terminal::handleResize() {
    resizePending = 0;
    int columns = termColumns_, rows = termRows_;
    if (!windowSize(config_.outFd, columns, rows)) windowSize(config_.inFd, columns, rows);
    termColumns_ = columns;
    termRows_ = rows;
    renderer_.setTerminalSize(columns, rows);  // repaints whole
    // A size the program was not told of: the next key read reports it.
    // Sizes forced by the configuration (benchmarks) stay.
    if (config_.columns <= 0 && interactive_) {
        const int c = std::clamp(columns, 1, 1000), r = std::clamp(rows, 1, 255);
        sizeChangePending_ = c != video_.columns || r != video_.rows;
    }
    if (alt_) flush();
}

bool Terminal::takeResize() {
    if (!sizeChangePending_) return false;
    sizeChangePending_ = false;
    const int columns = std::clamp(termColumns_, 1, 1000), rows = std::clamp(termRows_, 1, 255);
    video_.columns = static_cast<uint16_t>(columns);
    video_.rows = static_cast<uint8_t>(rows);
    cells_.assign(static_cast<size_t>(columns) * rows, 0x0720);
    visible_ = cells_;
    dirtyTop_ = dirtyBottom_ = -1;
    renderer_.resize(columns, rows);
    renderer_.setTerminalSize(termColumns_, termRows_);
    activity_ = true;
    return true;
}

void Terminal::noteResize() { signalResize(); }

void Terminal::pump(long timeoutMs) {
    struct pollfd fds[2];
    int nfds = 0;
    fds[nfds++] = {config_.inFd, POLLIN, 0};
    if (wakePipe[0] >= 0) fds[nfds++] = {wakePipe[0], POLLIN, 0};
    int r = ::poll(fds, static_cast<nfds_t>(nfds), static_cast<int>(timeoutMs));
    if (r > 0 && nfds > 1 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (::read(wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t got = ::read(config_.inFd, buf, sizeof buf);
        if (got > 0) {
            decoder_.feed(buf, static_cast<size_t>(got), nowMs(), liveConsoleShift());
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal is gone: end as on a hang-up.
            restore();
            ::_exit(1);
        }
    }
    decoder_.tick(nowMs(), consoleShiftWorks_ ? liveConsoleShift() : -1);
    takeReplies();
    if (resizePending) handleResize();
}

bool Terminal::keyAvailable() {
    if (!geometryKnown_) ensureGeometry();
    if (!raw_) ensureRaw();
    if (sizeChangePending_) return true;
    if (decoder_.keys.empty()) {
        // Between units of long work (a search polls once per sector) the
        // terminal is asked at most once per tick of the coarse clock, that
        // is at most once per millisecond.
        const long now = coarseMs();
        const bool busy = activity_ || !lastPollEmpty_;
        if (busy && now - lastPumpMs_ < kBusyPollMs) {
            activity_ = false;
            lastPollEmpty_ = true;
            lastReadShift_ = 0;
            flushIfDue(now);
            return false;
        }
        lastPumpMs_ = now;
        pump(0);
    }
    if (!decoder_.keys.empty() || sizeChangePending_) {
        lastPollEmpty_ = false;
        return true;
    }
    // Nothing waiting. A poll right after another empty one, with nothing
    // drawn or read from a disk in between, is a key loop waiting: sleep
    // until input comes or a little time passes.
    const bool idle = lastPollEmpty_ && !activity_;
    activity_ = false;
    lastPollEmpty_ = true;
    lastReadShift_ = 0;
    if (idle) {
        flush();
        long wait = kIdleWaitMs;
        long esc = decoder_.msUntilTimeout(nowMs());
        if (esc >= 0 && esc < wait) wait = esc;
        pump(wait);
    } else {
        flushIfDue();
    }
    return !decoder_.keys.empty() || sizeChangePending_;
}

uint16_t Terminal::readKey() {
    ensureGeometry();
    ensureRaw();
    flush();
    while (decoder_.keys.empty() && !sizeChangePending_) {
        long wait = decoder_.msUntilTimeout(nowMs());
        pump(wait);
        flush();
    }
    if (sizeChangePending_) return plat::kResizeWord;
    KeyEvent k = decoder_.keys.front();
    decoder_.keys.pop_front();
    lastReadShift_ = k.shift;
    lastPollEmpty_ = false;
    return k.word;
}

void Terminal::dropRestOfKeystroke() {
    while (!decoder_.keys.empty() && decoder_.keys.front().continuesKeystroke) decoder_.keys.pop_front();
}

uint8_t Terminal::shiftState() {
    if (!decoder_.keys.empty()) return decoder_.keys.front().shift;
    if (kittyPushed_ && decoder_.liveModsKnown) return decoder_.liveMods;
    if (consoleShiftWorks_) {
        int s = liveConsoleShift();
        if (s >= 0) return static_cast<uint8_t>(s);
    }
    return lastReadShift_;
}

void Terminal::suspend() {
    if (suspended_) return;
    flush();
    leaveScreen();
    if (raw_ && savedTermiosValid) ::tcsetattr(config_.inFd, TCSADRAIN, &savedTermios);
    raw_ = false;
    suspended_ = true;
}

void Terminal::resume() {
    if (!suspended_) return;
    suspended_ = false;
    ensureRaw();  // the screen comes back with the next drawing
    handleResize();  // the window may have changed while the command ran
}

void Terminal::restore() {
    if (kittyPushed_) writeLiteral(config_.outFd, kKittyPop);
    if (alt_) {
        writeLiteral(config_.outFd, kKeysOff);
        writeLiteral(config_.outFd, "\x1b[0m\x1b[?25h\x1b[?1049l");
        if (!consoleLines_.empty()) writeAll(config_.outFd, consoleLines_.data(), consoleLines_.size());
    }
    kittyPushed_ = false;
    alt_ = false;
    if (raw_ && savedTermiosValid) ::tcsetattr(config_.inFd, TCSADRAIN, &savedTermios);
    raw_ = false;
}

double processCpuSeconds() {
    struct rusage ru;
    if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int quietInputFd() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return fds[0];  // the write end stays open, so the pipe never ends
}

int nullOutputFd() { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }

bool makePipe(int& readFd, int& writeFd) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    readFd = fds[0];
    writeFd = fds[1];
    return true;
}

void writeBytes(int fd, const std::string& bytes) { writeAll(fd, bytes.data(), bytes.size()); }

std::string readAvailable(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void closeFd(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace hostterm

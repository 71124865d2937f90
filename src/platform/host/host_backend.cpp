// The host backend: the terminal for screen and keyboard, and the drives,
// loader and host files of their own modules.
#include "platform/host/host_backend.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "platform/cp932.h"
#include "platform/host/drives.h"
#include "platform/host/hostfiles.h"
#include "platform/host/loader.h"
#include "platform/host/nbd_backend.h"
#include "platform/host/terminal.h"

namespace hostterm {

// Called before any handler is installed, so no signal can reach signalResize ahead of it.
void openWakePipe();
void signalResize();

namespace {

// Joins the terminal object with the drive, loader and file modules behind the plat::Backend
// interface. Most methods only forward. The others convert between the program's CP932 text and
// the host's UTF-8, or tell the terminal of disk activity before a drive call.
class HostBackend final : public plat::Backend {
public:
    // Public because the free functions below reach it through instance for suspend, resume,
    // restore and the exit flush.
    Terminal term{TerminalConfig{}};

    plat::VideoInfo videoInfo() override { return term.videoInfo(); }
    uint16_t* cells() override { return term.cells(); }
    void refresh(size_t first, size_t count) override { term.refresh(first, count); }
    void setCursorShape(uint16_t shape) override { term.setCursorShape(shape); }
    void getPalette(uint8_t regs[17]) override { term.getPalette(regs); }
    void setPalette(const uint8_t regs[17]) override { term.setPalette(regs); }
    bool takeResize() override { return term.takeResize(); }
    void writeOut(const char* bytes, size_t n) override { term.writeOut(bytes, n); }
    void writeErr(const char* bytes, size_t n) override { term.writeErr(bytes, n); }
    bool keyAvailable() override { return term.keyAvailable(); }
    uint16_t readKey() override { return term.readKey(); }
    void dropRestOfKeystroke() override { term.dropRestOfKeystroke(); }
    uint8_t shiftState() override { return term.shiftState(); }

    int dosMajorVersion() override { return 5; }
    // Returns the value in CP932, or null for an unset name. The cache holds the raw value beside
    // its conversion, so a repeated call converts nothing and a value changed in the environment
    // is converted anew.
    const char* getEnv(const char* name) override {
        const char* v = std::getenv(name);
        if (!v) return nullptr;
        auto it = env_.find(name);
        if (it != env_.end() && it->second.first == v) return it->second.second.c_str();
        // Converted values stay alive for the whole run.
        auto& slot = env_[name];
        slot.first = v;
        // A deque does not move its strings when it grows at the end, so pointers handed out from
        // it earlier stay good.
        keep_.push_back(cp932::fromUtf8(v));
        slot.second = keep_.back();
        return keep_.back().c_str();
    }
    int currentDrive() override { return hostdrives::currentDrive(); }

    bool getDpb(int drive, uint8_t dpb[plat::kDpbSize]) override {
        // The terminal is told before the drive call starts, here and in the sector reads, writes
        // and scans below.
        term.noteActivity();
        return hostdrives::getDpb(drive, dpb);
    }
    int readSectors(int drive, uint32_t first, uint16_t count, void* buffer) override {
        term.noteActivity();
        return hostdrives::readSectors(drive, first, count, buffer);
    }
    int writeSectors(int drive, uint32_t first, uint16_t count, const void* buffer) override {
        term.noteActivity();
        return hostdrives::writeSectors(drive, first, count, buffer);
    }
    void beginOperation(const char* label) override {
        // The label goes the other way, from CP932 to UTF-8; a null one becomes an empty label.
        hostdrives::beginOperation(cp932::toUtf8(label ? label : ""));
    }
    bool endOperation() override { return hostdrives::endOperation(); }
    int startupNotice() override { return hostdrives::journalRefused() ? plat::kJournalReadOnly : plat::kNoNotice; }
    uint16_t sectorSize(int drive) override { return hostdrives::sectorSize(drive); }
    bool driveSource(int drive, char* path, size_t size, uint64_t* offset) override {
        std::string p;
        uint64_t o = 0;
        if (!hostdrives::driveSource(drive, p, o)) return false;
        const std::string shown = cp932::fromUtf8(p);
        // Measured after the conversion, with the closing zero: a path of 10 bytes needs a size of
        // 11. When it does not fit, path and offset stay unwritten.
        if (shown.size() + 1 > size) return false;
        std::memcpy(path, shown.c_str(), shown.size() + 1);
        *offset = o;
        return true;
    }
    bool scanSectors(int drive, uint32_t first, uint16_t count, plat::SectorScan scan, void* context,
                     int* result) override {
        term.noteActivity();
        return hostdrives::scanSectors(drive, first, count, scan, context, result);
    }
    void diskReset() override { hostdrives::diskReset(); }
    int readSectorsFromMedium(int drive, uint32_t first, uint16_t count, void* buffer) override {
        term.noteActivity();
        return hostdrives::readSectorsFromMedium(drive, first, count, buffer);
    }

    uint8_t* parentArea(size_t* size) override { return hostloader::parentArea(size); }
    // The loader module hands the terminal and the images over around the command.
    int runInterpreter(const char* tail) override { return hostloader::runInterpreter(tail); }
    // Pending screen output has to go out before the terminal is given back. std::exit then runs
    // atExit, which flushes and restores once more.
    [[noreturn]] void exitProgram(int status) override {
        term.flush();
        term.restore();
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(status);
    }

    int hostOpen(const char* path, int flags) override { return hostfiles::open(path, flags); }
    long hostRead(int handle, void* buffer, size_t n) override { return hostfiles::read(handle, buffer, n); }
    long hostWrite(int handle, const void* buffer, size_t n) override { return hostfiles::write(handle, buffer, n); }
    long hostSeek(int handle, long offset, int whence) override { return hostfiles::seek(handle, offset, whence); }
    int hostClose(int handle) override { return hostfiles::close(handle); }
    int hostSetTime(int handle, uint16_t date, uint16_t time) override {
        return hostfiles::setTime(handle, date, time);
    }
    int hostSetAttributes(const char* path, uint8_t attributes) override {
        return hostfiles::setAttributes(path, attributes);
    }
    int hostRemove(const char* path) override { return hostfiles::remove(path); }
    bool hostPathIsMounted(const char* path) override { return hostdrives::namesMountedImage(path); }
    int hostMakeDirectory(const char* path) override { return hostfiles::makeDirectory(path); }

private:
    std::map<std::string, std::pair<std::string, std::string>> env_;
    std::deque<std::string> keep_;
};

// Null until backend() creates the object, which is then kept for the whole run. The helpers and
// signal handlers test it, so they do nothing before that.
HostBackend* instance = nullptr;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Indexed by signal number, so 65 entries cover signals up to 64.
struct sigaction previousAction[65];

// Gives back the terminal and stops the servers, then lets the default action end the process, so
// the parent sees a death by this signal. The signal is blocked while its handler runs, so the
// raise takes effect on return.
void onEndSignal(int sig) {
    restoreTerminal();
    hostnbd::stopServersOnSignal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void onCrashSignal(int sig, siginfo_t* info, void*) {
    restoreTerminal();
    // Whoever handled it before (the default, or a sanitizer's report) takes
    // over: a real fault happens again on return; an abort, or the signal
    // sent by someone else, is raised again.
    sigaction(sig, &previousAction[sig], nullptr);
    // A positive si_code comes from the kernel, as for a bad memory access: returning runs the
    // faulting instruction again under the earlier action. Zero or less means a process sent it,
    // so nothing would repeat it.
    if (sig == SIGABRT || !info || info->si_code <= 0) raise(sig);
}

void onResize(int) { signalResize(); }

void atExit() {
    if (!instance) return;
    instance->term.flush();
    instance->term.restore();
}

void installSignals() {
    openWakePipe();
    struct sigaction sa;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sa.sa_handler = onEndSignal;
    for (int sig : kEndSignals) sigaction(sig, &sa, &previousAction[sig]);
    struct sigaction crash;
    sigemptyset(&crash.sa_mask);
    crash.sa_sigaction = onCrashSignal;
    // SA_SIGINFO supplies the si_code that onCrashSignal tests. SA_NODEFER leaves the signal
    // unblocked, so its raise acts at once.
    crash.sa_flags = SA_SIGINFO | SA_NODEFER;
    for (int sig : kCrashSignals) sigaction(sig, &crash, &previousAction[sig]);
    sa.sa_handler = onResize;
    // A resize should not make a running read or write fail with EINTR, so such calls are
    // restarted. The end signals need no such flag, as they end the process.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

}  // namespace

plat::Backend& backend() {
    if (!instance) {
        // Set before the handlers are installed, so a signal that arrives at once already finds a
        // terminal to restore. Handlers and exit hook are registered this one time only.
        instance = new HostBackend;
        installSignals();
        std::atexit(atExit);
    }
    return *instance;
}

void suspend() {
    if (instance) instance->term.suspend();
}

void resume() {
    if (instance) instance->term.resume();
}

// Uses instance directly and not backend(), so a signal handler never creates the object or
// installs handlers.
void restoreTerminal() {
    if (instance) instance->term.restore();
}

}  // namespace hostterm

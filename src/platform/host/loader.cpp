/*
 * Runs shell commands for the editor in two ways. In the loader process, runLoader puts a shared
 * memory area together, starts the editor with it and waits; if the editor exits with a command
 * request in the area, the command runs and the editor is started again on the same area. In the
 * editor process, the area is found through an environment variable and used only while the loader
 * is still the parent. runInterpreter instead runs the command as a child of the calling process,
 * with terminal and images released meanwhile. Both ways start their children through startChild.
 */
#include "platform/host/loader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp932.h"
#include "platform/host/drives.h"
#include "platform/host/host_backend.h"
#include "platform/loader_area.h"

extern char** environ;

namespace hostloader {
namespace {

namespace lk = plat::link;

// ---- Editor side: the handed-over area ----------------------------------

struct Handed {
    // Set before the search starts, so a failed one is not repeated; the variable is gone after
    // the first look anyway.
    bool looked = false;
    // Stays null unless every check in lookForArea passed. The mapping is kept until the process
    // ends.
    uint8_t* bytes = nullptr;
    size_t size = 0;
    pid_t loader = 0;
};
Handed handed;

// Takes the area from a value of the form descriptor:pid. "5:1234" means descriptor 5, handed over
// by process 1234; "5", "5:" and "5:1234x" are turned down, and handed.bytes stays null.
void lookForArea() {
    if (handed.looked) return;
    handed.looked = true;
    const char* v = std::getenv(kLinkVariable);
    if (!v) return;
    // Copied first, because unsetenv may invalidate the pointer getenv returned.
    std::string value = v;
    // Nothing this program starts is to take the area for its own.
    unsetenv(kLinkVariable);
    char* end = nullptr;
    long fd = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ':' || fd < 0) return;
    const char* pidText = end + 1;
    long pid = std::strtol(pidText, &end, 10);
    if (end == pidText || *end != '\0' || pid <= 0) return;
    // A descriptor is looked at only when the parent is the process that
    // names it: anything else is not this program's to touch.
    if (static_cast<pid_t>(pid) != getppid()) return;
    int handle = static_cast<int>(fd);
    struct stat st {};
    // The file must reach past the table's four length bytes; handedDriveTable relies on this when
    // it subtracts them from the size.
    if (fstat(handle, &st) != 0 || st.st_size < static_cast<off_t>(kDriveTable + 4)) return;
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    // The mapping outlives the descriptor. Left open, it would pass to the commands, since
    // startChild cleared its close-on-exec flag.
    close(handle);
    if (p == MAP_FAILED) return;
    handed.bytes = static_cast<uint8_t*>(p);
    handed.size = static_cast<size_t>(st.st_size);
    handed.loader = static_cast<pid_t>(pid);
}

// The parent is compared on each call: when the loader dies, the editor gets another parent and
// the area no longer counts.
bool areaIsOurs() {
    lookForArea();
    return handed.bytes && getppid() == handed.loader &&
           std::memcmp(handed.bytes + lk::kSignature, lk::kSignatureText, 8) == 0;
}

// ---- Running the interpreter ---------------------------------------------

std::string interpreterPath() {
    // COMSPEC goes before SHELL, and an empty value counts as unset. The value may be a bare name,
    // so runTail has it searched for in PATH.
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "/bin/sh";
}

const int kCaughtSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH};

// In a child between fork and exec: signals back to their defaults, none blocked.
void defaultSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // exec resets caught signals but keeps ignored ones, so without this a command would inherit
    // the ignored SIGINT and SIGQUIT and Ctrl+C could not stop it.
    for (int s : kCaughtSignals) sigaction(s, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives exec as well.
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts argv as a child; -1 when it could not be started (exec failed).
pid_t startChild(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>* env, const std::vector<int>& keepFds, bool searchPath) {
    if (args.empty() || program.empty()) return -1;
    // Both pointer arrays are built before the fork, so the child need not allocate them. They
    // point into args and env, which must stay unchanged until then.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (const auto& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    int report[2];
    // Tells a failed exec from a started program: a successful exec closes the write end, so the
    // parent reads 0 bytes, while a failed one sends its errno.
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        defaultSignals();
        for (int fd : keepFds) {
            int flags = fcntl(fd, F_GETFD);
            // Cleared in the child only, so in the parent the descriptors stay close-on-exec for
            // its other children.
            if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        char** e = env ? envp.data() : environ;
        if (searchPath) {
            execvpe(program.c_str(), argv.data(), e);
        } else {
            execve(program.c_str(), argv.data(), e);
        }
        int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        // _exit skips the atexit handlers copied by the fork, which would flush and restore the
        // parent's terminal.
        _exit(127);
    }
    // The parent's own write end has to go first, or the read below would never see the end of the
    // pipe.
    close(report[1]);
    int err = 0;
    ssize_t got;
    do {
        got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        // Collects the child whose exec failed, so no zombie is left behind.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

// Waits for a child; its exit status, or 128 + the signal that ended it.
int waitChild(pid_t pid, bool* signalled = nullptr) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    // A program killed by SIGTERM (15) gives 143, and so does one that exits with 143; only this
    // flag tells them apart.
    if (signalled) *signalled = WIFSIGNALED(status);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Runs the interpreter for a tail and waits; the terminal keys that make
// signals (Ctrl+C, Ctrl+\) reach the command, never this process.
int runTail(const std::string& tail) {
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored before the fork, so a key pressed early cannot end this process; the child goes back
    // to the defaults in defaultSignals.
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    auto args = interpreterCommand(tail);
    pid_t pid = startChild(args[0], args, nullptr, {}, true);
    int result = pid < 0 ? -1 : waitChild(pid);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

// ---- Loader side -----------------------------------------------------------

struct termios savedTermios;
bool haveSavedTermios = false;
// Zero while no editor runs; a signal then only sets stopRequested.
volatile sig_atomic_t editorPid = 0;
volatile sig_atomic_t stopRequested = 0;

void forwardSignal(int sig) {
    stopRequested = 1;
    pid_t pid = editorPid;
    // The test matters: kill with pid 0 would signal the loader's whole process group.
    if (pid > 0) kill(pid, sig);
}

}  // namespace

// Builds the argument list from a DOS command tail. "/C dir" followed by a carriage return becomes
// the interpreter, "-c" and " dir"; a blank tail leaves the interpreter alone, which starts an
// interactive shell.
std::vector<std::string> interpreterCommand(const std::string& tailCp932) {
    std::string tail = tailCp932;
    size_t cr = tail.find('\r');
    if (cr != std::string::npos) tail.resize(cr);
    std::string command;
    if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c')) {
        command = tail.substr(2);
    } else {
        command = tail;
    }
    std::vector<std::string> args{interpreterPath()};
    if (command.find_first_not_of(" \t") != std::string::npos) {
        args.push_back("-c");
        args.push_back(cp932::toUtf8(command));
    }
    return args;
}

uint8_t* parentArea(size_t* size) {
    if (!areaIsOurs()) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = handed.size;
    return handed.bytes;
}

bool startedByLoader() { return areaIsOurs(); }

std::string handedDriveTable() {
    if (!areaIsOurs()) return "";
    const uint8_t* p = handed.bytes + kDriveTable;
    // The length is stored low byte first, as runLoader writes it: 2C 01 00 00 is 300.
    size_t n = static_cast<size_t>(p[0]) | static_cast<size_t>(p[1]) << 8 | static_cast<size_t>(p[2]) << 16 |
               static_cast<size_t>(p[3]) << 24;
    // Compared with the room left, not added to the offset, so a huge length cannot wrap around
    // and pass.
    if (n > handed.size - kDriveTable - 4) return "";
    return std::string(reinterpret_cast<const char*>(p + 4), n);
}

// The terminal and the images are given up before the command, so it can use both, and taken back
// in reverse order. Returns the command's status, or -1 when it could not be started.
int runInterpreter(const char* tail) {
    hostterm::suspend();
    hostdrives::releaseAll();
    int result = runTail(tail ? tail : "");
    hostdrives::reacquireAll();
    hostterm::resume();
    return result;
}

// The caller owns the descriptor. It is close-on-exec, so it reaches the editor only when listed
// in LoaderSetup::keepFds.
int memoryFile(const char* name, const void* bytes, size_t n) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    return fd;
}

// For an editor ended by a signal, which may have had no chance to clean up: the line settings
// come from the saved copy, the screen state from fixed sequences.
void restoreSavedTerminal() {
    if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    if (isatty(STDOUT_FILENO)) {
        // Keyboard protocol popped, mouse and paste modes off, colours reset,
        // the normal screen back and the cursor shown.
        static const char seq[] = "\x1b[<u\x1b[>4m\x1b[?1036r\x1b[?2004l\x1b[0m\x1b[?1049l\x1b[?25h\r\n";
        ssize_t ignored = write(STDOUT_FILENO, seq, sizeof seq - 1);
        (void)ignored;
    }
}

int runLoader(const LoaderSetup& setup) {
    // The area: the fields the editor reads and writes at their offsets, the
    // state block and the drive table behind them.
    size_t size = kDriveTable + 4 + setup.driveTable.size();
    // Rounded up to whole 4096-byte pages: 5000 becomes 8192, 4096 stays as it is.
    size = (size + 4095) / 4096 * 4096;
    int fd = memfd_create("torv-link", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0) close(fd);
        return 1;
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return 1;
    }
    auto* area = static_cast<uint8_t*>(mapped);
    std::memset(area, 0, size);
    std::memcpy(area + lk::kSignature, lk::kSignatureText, 8);
    area[lk::kStateOffset] = kStateBlock & 0xFF;
    area[lk::kStateOffset + 1] = kStateBlock >> 8;
    area[lk::kStateSize] = kStateBlockSize & 0xFF;
    area[lk::kStateSize + 1] = kStateBlockSize >> 8;
    area[lk::kStartFlag] = 0;
    std::string own = cp932::fromUtf8(setup.ownPath);
    if (own.size() > lk::kProgramPathMax) own.resize(lk::kProgramPathMax);
    std::memcpy(area + lk::kProgramPath, own.data(), own.size());
    size_t n = setup.driveTable.size();
    for (int i = 0; i < 4; ++i) area[kDriveTable + i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(area + kDriveTable + 4, setup.driveTable.data(), n);

    // Taken before the first editor starts, so these are the settings the loader itself was given.
    haveSavedTermios = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTermios) == 0;

    // The terminal's signal keys belong to the editor and the commands; a
    // hang-up or a termination request is passed on to the editor.
    // Taking the terminal back after a command that left it to another
    // process group must not stop the loader either.
    const int ignored[] = {SIGINT, SIGQUIT, SIGTTOU};
    const int forwarded[] = {SIGTERM, SIGHUP};
    // Slots 0 to 2 belong to the ignored signals, 3 and 4 to the forwarded ones; the restoring
    // loops at the end count the same way.
    struct sigaction previous[5];
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN;
    for (int i = 0; i < 3; ++i) sigaction(ignored[i], &sa, &previous[i]);
    sa.sa_handler = forwardSignal;
    for (int i = 0; i < 2; ++i) sigaction(forwarded[i], &sa, &previous[3 + i]);
    stopRequested = 0;

    std::vector<std::string> env;
    const std::string prefix = std::string(kLinkVariable) + "=";
    for (char** e = environ; *e; ++e) {
        // An inherited link variable is dropped, so the editor finds this loader's area and not
        // one named by an outer loader.
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    }
    // A descriptor keeps its number across fork and exec, and the pid is what the editor compares
    // with its parent.
    env.push_back(prefix + std::to_string(fd) + ":" + std::to_string(getpid()));
    std::vector<int> keep = setup.keepFds;
    keep.push_back(fd);
    std::vector<std::string> args = setup.editorArgs;
    if (args.empty()) args.push_back(setup.editorPath);

    int result = 1;
    for (;;) {
        pid_t pid = startChild(setup.editorPath, args, &env, keep, false);
        if (pid < 0) {
            result = 1;
            break;
        }
        editorPid = pid;
        bool signalled = false;
        result = waitChild(pid, &signalled);
        editorPid = 0;
        if (signalled) {
            restoreSavedTerminal();
            break;
        }
        if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        // The editor's exit status does not matter when a command is requested, but a termination
        // request wins over the command.
        if (stopRequested || area[lk::kStartFlag] != lk::kRunCommand) break;

        size_t length = area[lk::kTailLength];
        // The length byte can say up to 255; the limit keeps the copy within the tail's text.
        if (length > lk::kTailMax - 1) length = lk::kTailMax - 1;
        std::string tail(reinterpret_cast<const char*>(area + lk::kTailText), length);
        runTail(tail);
        // An interactive shell can leave the terminal with another process group. Without taking
        // it back, the next editor would be stopped by SIGTTIN when it reads a key.
        if (isatty(STDIN_FILENO)) tcsetpgrp(STDIN_FILENO, getpgrp());
        if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        // Replaces the request; if it stayed, an editor that quit without touching the flag would
        // have its last command run again.
        area[lk::kStartFlag] = 1;
        // A termination request during the command lets the command finish, then ends the loop
        // instead of starting the editor again.
        if (stopRequested) break;
    }
    for (int i = 0; i < 3; ++i) sigaction(ignored[i], &previous[i], nullptr);
    for (int i = 0; i < 2; ++i) sigaction(forwarded[i], &previous[3 + i], nullptr);
    munmap(mapped, size);
    // Only the area's descriptor is closed; those in setup.keepFds stay open for the caller.
    close(fd);
    return result;
}

}  // namespace hostloader

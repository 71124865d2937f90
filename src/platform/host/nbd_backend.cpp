/*
 * Gives virtual-machine images and NBD disks as a flat range of bytes through libnbd; built
 * without it, open fails with a reason. For an image file, open starts qemu-nbd on a socket in a
 * new folder and connects to it; for an NBD address it connects directly. Reads and writes then go
 * over that handle in requests of limited size. Cleanup has two records to work from: a list of
 * open connections, closed at exit, and a fixed table of servers that a signal handler can walk.
 */
#include "platform/host/nbd_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#ifdef TORV_HAVE_LIBNBD
#include <libnbd.h>
#endif

namespace hostnbd {

// The marks at the head are tried before the tail, so a qcow2 head wins whatever the tail holds.
// tail may be null; otherwise at least 8 bytes must be readable there. It matters for fixed-size
// VHD images, which carry their mark only in a footer at the end.
VmFormat detectFormat(const uint8_t* head, size_t n, const uint8_t* tail) {
    auto at = [&](size_t off, const char* magic, size_t len) {
        // The length test comes first so that a short head is a mismatch and not a read past n:
        // the mark at 0x40 needs n to be at least 68.
        return n >= off + len && std::memcmp(head + off, magic, len) == 0;
    };
    if (at(0, "QFI\xfb", 4)) return VmFormat::qcow2;
    if (at(0, "KDMV", 4) || at(0, "# Disk DescriptorFile", 21)) return VmFormat::vmdk;
    if (at(0x40, "\x7f\x10\xda\xbe", 4)) return VmFormat::vdi;
    if (at(0, "vhdxfile", 8)) return VmFormat::vhdx;
    if (at(0, "conectix", 8)) return VmFormat::vhd;
    if (tail && std::memcmp(tail, "conectix", 8) == 0) return VmFormat::vhd;
    return VmFormat::none;
}

// These are qemu's own format names, passed on in --format, which is why VHD becomes vpc. They
// also appear in the error texts.
const char* formatName(VmFormat f) {
    switch (f) {
        case VmFormat::qcow2: return "qcow2";
        case VmFormat::vmdk: return "vmdk";
        case VmFormat::vdi: return "vdi";
        case VmFormat::vhd: return "vpc";
        case VmFormat::vhdx: return "vhdx";
        case VmFormat::none: break;
    }
    return "raw";
}

// rfind with position 0 can only match at the start, so this is a prefix test. It is
// case-sensitive.
bool isNbdUri(const std::string& p) { return p.rfind("nbd://", 0) == 0 || p.rfind("nbd+unix://", 0) == 0; }

#ifndef TORV_HAVE_LIBNBD

struct Connection {};

bool available() { return false; }

// Always fails, so the calls below, which all need a Connection, have nothing to work on in this
// build.
std::shared_ptr<Connection> open(const std::string& path, VmFormat, bool, std::string& error) {
    error = "cannot open " + path + ": this torv was built without libnbd (Debian: libnbd-dev), which it needs for " +
            (isNbdUri(path) ? "NBD disks" : "virtual-machine disk images");
    return nullptr;
}
void close(Connection&) {}
void stopServersOnSignal() {}
uint64_t size(const Connection&) { return 0; }
bool writable(const Connection&) { return false; }
int serverPid(const Connection&) { return 0; }
bool read(Connection&, uint64_t, size_t, uint8_t*) { return false; }
bool write(Connection&, uint64_t, size_t, const uint8_t*) { return false; }
bool flush(Connection&) { return false; }

#else

// One open disk. For an NBD address server stays 0 and dir empty, which makes stopServer do
// nothing. There is no destructor, so dropping the last shared_ptr does not stop the server; close
// does.
struct Connection {
    nbd_handle* handle = nullptr;
    uint64_t bytes = 0;
    bool canWrite = false;
    bool canFlush = false;
    pid_t server = 0;
    std::string dir;  // the private folder of the socket and the server's messages
};

bool available() { return true; }

namespace {

// 4 MiB a request: a read of 10 MiB goes out as 4, 4 and 2.
constexpr size_t kRequestBytes = 4u << 20;  // below every server's request limit

// libnbd keeps only the latest error, so this has to be called before any further call into the
// library, nbd_close included.
std::string lastError() {
    const char* e = nbd_get_error();
    return e ? e : "NBD error";
}

// True when the tool is in a folder of the PATH.
bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    // The <= lets a trailing colon count as a last, empty entry, and an empty entry means the
    // current folder, as the shell takes it.
    while (from <= p.size()) {
        size_t to = p.find(':', from);
        if (to == std::string::npos) to = p.size();
        std::string dir = p.substr(from, to - from);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// ms must stay below 1000, because nanosleep refuses a nanosecond part of a full second or more.
void sleepMs(int ms) {
    struct timespec t {0, ms * 1000000L};
    ::nanosleep(&t, nullptr);
}

// A file that cannot be opened gives an empty text, which startServer turns into "no reason
// given".
std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The servers running now, for a signal handler (no allocation there).
struct Running {
    volatile pid_t pid;
    char dir[240];
};
Running g_running[16];

// The folder is copied before pid is set, since a signal may arrive between the two and a nonzero
// pid tells the handler that dir is complete. With all 16 entries taken, or a folder name of 240
// bytes or more, the server is not recorded and the handler passes it by.
void noteRunning(pid_t pid, const std::string& dir) {
    for (Running& r : g_running) {
        if (r.pid != 0 || dir.size() >= sizeof r.dir) continue;
        std::memcpy(r.dir, dir.c_str(), dir.size() + 1);
        r.pid = pid;
        return;
    }
}

void noteStopped(pid_t pid) {
    for (Running& r : g_running)
        if (r.pid == pid) r.pid = 0;
}

// dir + "/" + name into out (async-signal-safe).
void joinPath(char* out, size_t room, const char* dir, const char* name) {
    // n + 1 < room keeps the last byte for the terminator, so a path that is too long is cut and
    // still ends in 0.
    size_t n = 0;
    for (const char* p = dir; *p && n + 1 < room; ++p) out[n++] = *p;
    for (const char* p = "/"; *p && n + 1 < room; ++p) out[n++] = *p;
    for (const char* p = name; *p && n + 1 < room; ++p) out[n++] = *p;
    out[n] = 0;
}

// The empty check keeps a connection without a folder from unlinking /sock and /log at the root.
// rmdir succeeds only on an empty folder, so both files go first.
void removeDir(const std::string& dir) {
    if (dir.empty()) return;
    ::unlink((dir + "/sock").c_str());
    ::unlink((dir + "/log").c_str());
    ::rmdir(dir.c_str());
}

// Waits up to ms for the server to end; true when it has.
bool reap(pid_t pid, int ms) {
    // The state is tested before the first sleep and once more when the time is up, so ms = 0
    // still makes one test. ECHILD counts as ended: there is no such child left to wait for.
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (waited >= ms) return false;
        sleepMs(10);
    }
}

void stopServer(Connection& c) {
    if (c.server > 0) {
        // The table entry goes before the wait: once the process is reaped its number may be given
        // to another one, and the signal handler would then kill that.
        noteStopped(c.server);
        // The server gets 2 seconds to end by itself, 2 more after SIGTERM, and is then killed.
        // After a normal close the first wait is usually enough, because its client has gone.
        if (!reap(c.server, 2000)) {
            ::kill(c.server, SIGTERM);
            if (!reap(c.server, 2000)) {
                ::kill(c.server, SIGKILL);
                reap(c.server, 2000);
            }
        }
        c.server = 0;
    }
    removeDir(c.dir);
    c.dir.clear();
}

// Starts qemu-nbd for the image on a socket in a fresh private folder.
bool startServer(Connection& c, const std::string& image, VmFormat format, bool readOnly, std::string& error) {
    if (!onPath("qemu-nbd")) {
        error = "cannot open " + image + ": qemu-nbd is not installed (Debian: qemu-utils); torv serves " +
                formatName(format) + " images through it";
        return false;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torv-nbd-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!::mkdtemp(name.data())) {
        error = "cannot open " + image + ": no folder for its NBD socket: " + std::strerror(errno);
        return false;
    }
    c.dir = name.data();
    const std::string sock = c.dir + "/sock", log = c.dir + "/log";
    std::vector<std::string> args = {"qemu-nbd", "--socket=" + sock, std::string("--format=") + formatName(format)};
    if (readOnly) args.push_back("--read-only");
    args.push_back(image);
    // argv points into the strings of args, so args must not change from here on. Both are built
    // before the fork, which leaves the child no allocation to do before exec.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot open " + image + ": cannot start qemu-nbd: " + std::strerror(errno);
        removeDir(c.dir);
        return false;
    }
    if (pid == 0) {
        // The server ends with torv, however torv ends (kill -9 included).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect would never trigger the death signal; the
        // changed parent id shows that case.
        if (::getppid() != parent) ::_exit(1);
        const int in = ::open("/dev/null", O_RDONLY);
        // Both output streams go to the log, which the parent reads back as the reason when the
        // server ends early.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::setpgid(0, 0);  // a terminal's Ctrl+C reaches torv, which stops it
        ::execvp("qemu-nbd", argv.data());
        ::_exit(127);
    }
    c.server = pid;
    // The socket appears once the server listens; a server that ended says why.
    for (int waited = 0; waited < 20000; waited += 10) {
        int status = 0;
        // This waitpid also reaps the child, so server is cleared at once and no later stopServer
        // signals a number that is no longer ours. A failed exec arrives here too, as exit status
        // 127.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            c.server = 0;
            std::string why = slurp(log);
            error = "cannot open " + image + ": qemu-nbd ended: " + (why.empty() ? "no reason given" : why);
            removeDir(c.dir);
            c.dir.clear();
            return false;
        }
        struct stat st {};
        if (::stat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            noteRunning(pid, c.dir);
            return true;
        }
        sleepMs(10);
    }
    error = "cannot open " + image + ": qemu-nbd did not start listening";
    ::kill(pid, SIGKILL);
    // The kill just before lets the first wait in stopServer succeed quickly; the call also
    // removes the folder.
    stopServer(c);
    return false;
}

// The connections open now: a program that ends through exit() closes them
// (its servers stop and their folders go); one killed takes its servers
// with it (PR_SET_PDEATHSIG).
std::vector<Connection*>& live() {
    // Allocated and never freed, so the list still exists when the exit handler runs, whatever the
    // order in which static objects are destroyed. It holds bare pointers: close must take a
    // connection out before its memory goes.
    static auto* connections = new std::vector<Connection*>;
    return *connections;
}

void closeAllAtExit() {
    while (!live().empty()) close(*live().back());
}

}  // namespace

// Uses only kill, unlink, rmdir and the fixed table, which a signal handler may do; the connection
// list, the heap and libnbd are left alone. It does not wait for the servers to end. The longest
// path is 239 + 1 + 4 bytes and a terminator, which fits in 256.
void stopServersOnSignal() {
    for (Running& r : g_running) {
        const pid_t pid = r.pid;
        if (pid == 0) continue;
        ::kill(pid, SIGTERM);
        char path[256];
        joinPath(path, sizeof path, r.dir, "sock");
        ::unlink(path);
        joinPath(path, sizeof path, r.dir, "log");
        ::unlink(path);
        ::rmdir(r.dir);
        r.pid = 0;
    }
}

std::shared_ptr<Connection> open(const std::string& path, VmFormat format, bool readOnly, std::string& error) {
    auto c = std::make_shared<Connection>();
    const bool uri = isNbdUri(path);
    // On failure startServer has already cleaned up after itself, so there is nothing to stop
    // here.
    if (!uri && !startServer(*c, path, format, readOnly, error)) return nullptr;
    c->handle = nbd_create();
    if (!c->handle) {
        error = "cannot open " + path + ": " + lastError();
        stopServer(*c);
        return nullptr;
    }
    const int r = uri ? nbd_connect_uri(c->handle, path.c_str())
                      : nbd_connect_unix(c->handle, (c->dir + "/sock").c_str());
    const int64_t bytes = r == 0 ? nbd_get_size(c->handle) : -1;
    if (r != 0 || bytes < 0) {
        // The order counts: the message is fetched while it is still the latest, then the handle
        // is closed, then the server is stopped.
        error = "cannot open " + path + ": " + lastError();
        nbd_close(c->handle);
        c->handle = nullptr;
        stopServer(*c);
        return nullptr;
    }
    c->bytes = static_cast<uint64_t>(bytes);
    // nbd_is_read_only gives -1 on an error, so comparing with 0 treats an unclear answer as
    // read-only. A read-only request also holds for an NBD address whose server would accept
    // writes.
    c->canWrite = !readOnly && nbd_is_read_only(c->handle) == 0;
    c->canFlush = nbd_can_flush(c->handle) == 1;
    // A static initialiser runs once, so the exit handler is registered with the first successful
    // open and not again.
    static const bool registered = std::atexit(closeAllAtExit) == 0;
    (void)registered;
    live().push_back(c.get());
    return c;
}

void close(Connection& c) {
    auto& all = live();
    // Leaving the list first is what lets the loop in closeAllAtExit come to an end. A second
    // close of the same connection finds no handle, server or folder and changes nothing.
    all.erase(std::remove(all.begin(), all.end(), &c), all.end());
    if (c.handle) {
        if (c.canFlush && c.canWrite) nbd_flush(c.handle, 0);
        nbd_shutdown(c.handle, 0);
        nbd_close(c.handle);
        c.handle = nullptr;
    }
    // Without --persistent qemu-nbd ends when its one client has gone.
    stopServer(c);
}

uint64_t size(const Connection& c) { return c.bytes; }
bool writable(const Connection& c) { return c.canWrite; }
int serverPid(const Connection& c) { return c.server; }

bool read(Connection& c, uint64_t pos, size_t n, uint8_t* out) {
    // pos is checked first so that bytes - pos cannot wrap, and pos + n, which could overflow, is
    // never formed. With 1000 bytes, pos 900 and n 200 fail because 200 > 100; n = 0 at pos 1000
    // succeeds.
    if (!c.handle || pos > c.bytes || n > c.bytes - pos) return false;
    while (n > 0) {
        const size_t part = std::min(n, kRequestBytes);
        if (nbd_pread(c.handle, out, part, pos, 0) != 0) return false;
        out += part;
        pos += part;
        n -= part;
    }
    return true;
}

// The range rules are those of read. When a later part fails, the parts before it have already
// been sent, so false does not mean that the disk is unchanged.
bool write(Connection& c, uint64_t pos, size_t n, const uint8_t* in) {
    if (!c.handle || !c.canWrite || pos > c.bytes || n > c.bytes - pos) return false;
    while (n > 0) {
        const size_t part = std::min(n, kRequestBytes);
        if (nbd_pwrite(c.handle, in, part, pos, 0) != 0) return false;
        in += part;
        pos += part;
        n -= part;
    }
    return true;
}

// A server that does not offer flush counts as success, since there is no request to send; only a
// closed connection or a failed flush gives false.
bool flush(Connection& c) { return c.handle && (!c.canFlush || nbd_flush(c.handle, 0) == 0); }

#endif

}  // namespace hostnbd

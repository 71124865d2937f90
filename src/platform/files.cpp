/*
 * Gives one buffered, C-library-like file interface to two kinds of files: those on mounted
 * drives, reached through dosfs, and host files, reached through the installed backend. The path
 * chooses the kind once, at opening, and later calls branch on whether the File holds a drive
 * file. Both kinds share one untranslated position, pos. Reads go through a read-ahead buffer that
 * starts at pos, while writes go straight out and discard that buffer. Text-mode translation sits
 * above this raw layer, so positions and seeks count the bytes as stored, CRs included.
 */
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/aligned.h"
#include "platform/cp932.h"
#include "platform/dosfs.h"
#include "platform/platform.h"

namespace plat {

// Either drive or handle is in use, and a non-null drive decides which. The buffer serves a read
// only while pos lies inside its window, so pos can move freely without touching the buffer.
// Nothing here clears error once it is set; eof is cleared by fileSeek.
struct File {
    dosfs::DosFile* drive = nullptr;  // a file on a mounted drive, or
    int handle = -1;                  // a host file
    bool canRead = false, canWrite = false, append = false, text = false;
    bool eof = false, error = false;
    // Used for host files only: the stamp is kept here so that fileClose can apply it again. Drive
    // files hand theirs to dosfs at once.
    bool stampSet = false;
    uint16_t date = 0, time = 0;
    uint64_t pos = 0;  // byte position in the file (untranslated)
    AlignedBuffer buf;  // bytes read ahead: [bufStart, bufStart + bufLen)
    uint64_t bufStart = 0;
    size_t bufLen = 0;
};

namespace {

// Bytes asked for when the buffer is allocated. That happens at the first fill, so a file that is
// only written never allocates one.
constexpr size_t kReadAhead = 4096;

// The second character is looked at only after the first proved to be a letter, so an empty path
// is not read past its terminator. "1:X" is a host path.
bool isDrivePath(const char* path) {
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

// Call only after isDrivePath has accepted the path. 'A' and 'a' give 0, 'C' gives 2.
int driveOf(const char* path) {
    char c = path[0];
    return (c >= 'a' && c <= 'z') ? c - 'a' : c - 'A';
}

// A host path as the host takes it: UTF-8, '/' between the parts. The
// conversion comes first, so a 0x5C trail byte never becomes a separator.
std::string hostPath(const char* path) {
    std::string p = cp932::toUtf8(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

struct Mode {
    bool read = false, write = false, create = false, truncate = false, append = false, text = true;
};

// The first letter picks the access and the rest may hold '+', 'b' and 't' in any order, so "rb+"
// and "r+b" mean the same. Any other character fails the open instead of being ignored. Without a
// 'b' the file is in text mode.
bool parseMode(const char* mode, Mode& m) {
    if (!mode || !*mode) return false;
    bool plus = std::strchr(mode + 1, '+') != nullptr;
    for (const char* p = mode + 1; *p; ++p)
        if (*p != '+' && *p != 'b' && *p != 't') return false;
    m.text = std::strchr(mode + 1, 'b') == nullptr;
    switch (mode[0]) {
    case 'r':
        m.read = true;
        m.write = plus;
        break;
    case 'w':
        m.write = m.create = m.truncate = true;
        m.read = plus;
        break;
    case 'a':
        m.write = m.create = m.append = true;
        m.read = plus;
        break;
    default:
        return false;
    }
    return true;
}

// A host file is measured by seeking to its end, then put back where it was. A failed seek to the
// end counts as size 0.
uint64_t fileSize(File* f) {
    if (f->drive) return dosfs::size(f->drive);
    long cur = be().hostSeek(f->handle, 0, 1);
    long end = be().hostSeek(f->handle, 0, 2);
    if (cur >= 0) be().hostSeek(f->handle, cur, 0);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// Reads ahead from pos into the buffer: bytes read, 0 at the end, -1 on error.
long fill(File* f) {
    // The window is emptied first, so a failure below leaves no stale bytes that could pass for
    // the data at pos.
    f->bufLen = 0;
    f->bufStart = f->pos;
    if (f->buf.empty() && !f->buf.allocate(kReadAhead)) {
        f->error = true;
        return -1;
    }
    long got;
    if (f->drive) {
        // dosfs takes 32-bit offsets. A position beyond them reads as the end of the file instead
        // of wrapping round to its start.
        if (f->pos > 0xFFFFFFFFull) return 0;
        bool failed = false;
        got = dosfs::read(f->drive, static_cast<uint32_t>(f->pos), f->buf.data(), f->buf.size(), &failed);
        if (failed) f->error = true;
    } else {
        // The host handle's own position is not relied on, since writes and fileSize move it too.
        if (be().hostSeek(f->handle, static_cast<long>(f->pos), 0) < 0) return -1;
        got = be().hostRead(f->handle, f->buf.data(), f->buf.size());
    }
    if (got < 0) {
        f->error = true;
        return -1;
    }
    f->bufLen = static_cast<size_t>(got);
    return got;
}

// The byte at pos without moving, -1 at the end or on an error.
int peekRaw(File* f) {
    if (f->pos < f->bufStart || f->pos >= f->bufStart + f->bufLen) {
        if (fill(f) <= 0) return -1;
    }
    return f->buf[f->pos - f->bufStart];
}

int getRaw(File* f) {
    int c = peekRaw(f);
    if (c < 0) {
        // A failed read must not look like a normal end, so eof is left alone once error is set.
        if (!f->error) f->eof = true;
        return -1;
    }
    ++f->pos;
    return c;
}

int getByte(File* f) {
    int c = getRaw(f);
    // The byte after a CR is only peeked at, so a lone CR comes back unchanged and its successor
    // stays unread. For "A\r\nB" the calls return 'A', LF, 'B' and pos goes 1, 3, 4. A CR as the
    // last byte is delivered without setting eof; the next call sets it.
    if (f->text && c == '\r' && peekRaw(f) == '\n') {
        ++f->pos;
        return '\n';
    }
    return c;
}

// Writes bytes at pos (at the end in append mode); the count written.
size_t putRaw(File* f, const uint8_t* data, size_t n) {
    f->bufLen = 0;  // what was read ahead may change
    // The end is looked up again for each write, so an earlier read or seek cannot make an append
    // overwrite data.
    if (f->append) f->pos = fileSize(f);
    size_t done;
    if (f->drive) {
        if (f->pos > 0xFFFFFFFFull) {
            f->error = true;
            return 0;
        }
        bool failed = false;
        done = dosfs::write(f->drive, static_cast<uint32_t>(f->pos), data, n, &failed);
        if (failed) f->error = true;
    } else {
        done = 0;
        if (be().hostSeek(f->handle, static_cast<long>(f->pos), 0) < 0) {
            f->error = true;
            return 0;
        }
        // The host may take fewer bytes than offered, so the rest is offered again until all are
        // out. A result of 0 counts as an error, or the loop would never end.
        while (done < n) {
            long w = be().hostWrite(f->handle, data + done, n - done);
            if (w <= 0) {
                f->error = true;
                break;
            }
            done += static_cast<size_t>(w);
        }
    }
    f->pos += done;
    return done;
}

}  // namespace

File* fileOpen(const char* path, const char* mode) {
    Mode m;
    if (!path || !*path || !parseMode(mode, m)) return nullptr;
    auto* f = new File;
    f->canRead = m.read;
    f->canWrite = m.write;
    f->append = m.append;
    f->text = m.text;
    if (isDrivePath(path)) {
        // The order of the tests matters: 'w' sets create as well as truncate, and both 'w' and
        // 'a' set write. So "w" truncates, "a" opens or creates, "r+" updates an existing file and
        // "r" only reads.
        dosfs::OpenKind kind = m.truncate ? dosfs::OpenKind::createTruncate
                               : m.create ? dosfs::OpenKind::openOrCreate
                               : m.write  ? dosfs::OpenKind::update
                                          : dosfs::OpenKind::read;
        // dosfs gets the drive as a number and the path without its letter and colon:
        // "A:\DOC\README.TXT" becomes drive 0 and "\DOC\README.TXT".
        f->drive = dosfs::open(driveOf(path), path + 2, kind);
        if (!f->drive) {
            delete f;
            return nullptr;
        }
    } else {
        int flags = (m.read ? kOpenRead : 0) | (m.write ? kOpenWrite : 0) | (m.create ? kOpenCreate : 0) |
                    (m.truncate ? kOpenTruncate : 0) | (m.append ? kOpenAppend : 0);
        f->handle = be().hostOpen(hostPath(path).c_str(), flags);
        if (f->handle < 0) {
            delete f;
            return nullptr;
        }
    }
    return f;
}

size_t fileRead(File* f, void* buffer, size_t n) {
    if (!f || !f->canRead) {
        if (f) f->error = true;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    if (f->text) {
        while (done < n) {
            int c = getByte(f);
            if (c < 0) break;
            out[done++] = static_cast<uint8_t>(c);
        }
        return done;
    }
    while (done < n) {
        // Binary reads copy whole runs. Reading 5000 bytes from the start of a long file with full
        // fills copies 4096, refills at 4096 and copies 904 more; the rest of the window serves
        // the next read.
        if (f->pos < f->bufStart || f->pos >= f->bufStart + f->bufLen) {
            long got = fill(f);
            if (got <= 0) {
                if (got == 0 && !f->error) f->eof = true;
                break;
            }
        }
        size_t at = static_cast<size_t>(f->pos - f->bufStart);
        size_t k = std::min(n - done, f->bufLen - at);
        std::memcpy(out + done, f->buf.data() + at, k);
        done += k;
        f->pos += k;
    }
    return done;
}

size_t fileWrite(File* f, const void* buffer, size_t n) {
    if (!f || !f->canWrite) {
        if (f) f->error = true;
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (!f->text) return putRaw(f, in, n);
    // Text mode: each line feed goes out as CR LF.
    std::vector<uint8_t> out;
    out.reserve(n + n / 8 + 1);
    for (size_t i = 0; i < n; ++i) {
        if (in[i] == '\n') out.push_back('\r');
        out.push_back(in[i]);
    }
    size_t done = putRaw(f, out.data(), out.size());
    if (done == out.size()) return n;
    // Count the source bytes that went out whole.
    size_t src = 0, k = 0;
    // For "A\nB" the output is four bytes. If only two went out, 'A' uses one, the line feed needs
    // two more and does not fit, so the result is 1.
    while (src < n) {
        size_t need = in[src] == '\n' ? 2 : 1;
        if (k + need > done) break;
        k += need;
        ++src;
    }
    return src;
}

int fileGetc(File* f) {
    if (!f || !f->canRead) {
        if (f) f->error = true;
        return -1;
    }
    return getByte(f);
}

char* fileGets(char* buffer, int n, File* f) {
    // With n = 4 the text "abcdef" comes back as "abc" and then "def". A last line without a line
    // feed is returned as it is, and the call after it gives nullptr.
    if (!f || !f->canRead || n <= 0) return nullptr;
    int i = 0;
    while (i < n - 1) {
        int c = getByte(f);
        if (c < 0) break;
        buffer[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[i] = '\0';
    return i == 0 ? nullptr : buffer;
}

int fileSeek(File* f, long offset, int whence) {
    if (!f) return -1;
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(f->pos); break;
    case 2: base = static_cast<int64_t>(fileSize(f)); break;
    default: return -1;
    }
    int64_t to = base + offset;
    // A position before the start is refused and pos stays as it was; one past the end is
    // accepted. The read-ahead is kept, so seeking within it costs no new read.
    if (to < 0) return -1;
    f->pos = static_cast<uint64_t>(to);
    f->eof = false;
    return 0;
}

long fileTell(File* f) { return f ? static_cast<long>(f->pos) : -1; }

bool fileEof(File* f) { return f && f->eof; }

bool fileError(File* f) { return f && f->error; }

int fileClose(File* f) {
    if (!f) return -1;
    int r;
    if (f->drive) {
        r = dosfs::close(f->drive);
    } else {
        // The stamp goes on last, so that no write after it changes it.
        if (f->stampSet) be().hostSetTime(f->handle, f->date, f->time);
        r = be().hostClose(f->handle);
    }
    // The File is gone even when the result is -1, so the caller must not use or close it again.
    delete f;
    return r == 0 ? 0 : -1;
}

int fileSetDateTime(File* f, uint16_t date, uint16_t time) {
    if (!f) return -1;
    if (f->drive) {
        dosfs::setDateTime(f->drive, date, time);
        return 0;
    }
    // Remembered before the host is asked, so fileClose tries again even if setting it now fails.
    f->stampSet = true;
    f->date = date;
    f->time = time;
    return be().hostSetTime(f->handle, date, time) == 0 ? 0 : -1;
}

int fileSetAttributes(const char* path, uint8_t attributes) {
    if (!path || !*path) return -1;
    if (isDrivePath(path)) return dosfs::setAttributes(driveOf(path), path + 2, attributes);
    return be().hostSetAttributes(hostPath(path).c_str(), attributes) == 0 ? 0 : -1;
}

bool fileNamesMountedDrive(const char* path) {
    if (!path || !*path || isDrivePath(path)) return false;
    return be().hostPathIsMounted(hostPath(path).c_str());
}

int makeDirectory(const char* path) {
    if (!path || !*path || isDrivePath(path)) return -1;
    return be().hostMakeDirectory(hostPath(path).c_str()) == 0 ? 0 : -1;
}

int fileRemove(const char* path) {
    if (!path || !*path) return -1;
    // Here the result of dosfs is passed on as it is, while host results are reduced to 0 or -1.
    if (isDrivePath(path)) return dosfs::remove(driveOf(path), path + 2);
    return be().hostRemove(hostPath(path).c_str()) == 0 ? 0 : -1;
}

}  // namespace plat

// Host files through the POSIX calls. Paths come in UTF-8 with '/' between
// their parts; relative ones are taken from the working directory.
#include "platform/host/hostfiles.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/platform.h"

namespace hostfiles {

int open(const char* path, int flags) {
    bool rd = flags & plat::kOpenRead, wr = flags & plat::kOpenWrite;
    int o = (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    if (flags & plat::kOpenCreate) o |= O_CREAT;
    if (flags & plat::kOpenTruncate) o |= O_TRUNC;
    if (flags & plat::kOpenAppend) o |= O_APPEND;
    if (flags & plat::kOpenExclusive) o |= O_EXCL;
    // Without waiting: a FIFO would hold the open until its other end came.
    o |= O_CLOEXEC | O_NONBLOCK;
    struct stat st;
    if (::stat(path, &st) == 0) {
        // Only regular files: a FIFO, a device or a directory is no file here.
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        if (wr && (st.st_mode & 0222) == 0) {
            // A read-only file stays read-only, as on DOS, even for root.
            errno = EACCES;
            return -1;
        }
    }
    int fd;
    do {
        fd = ::open(path, o, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // What was opened, not what the name showed a moment before.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long read(int handle, void* buffer, size_t n) {
    ssize_t r;
    do {
        r = ::read(handle, buffer, n);
    } while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

long write(int handle, const void* buffer, size_t n) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < n) {
        ssize_t w = ::write(handle, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return done > 0 ? static_cast<long>(done) : -1;
        done += static_cast<size_t>(w);
    }
    return static_cast<long>(done);
}

long seek(int handle, long offset, int whence) {
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(handle, static_cast<off_t>(offset), w);
    return r < 0 ? -1 : static_cast<long>(r);
}

int close(int handle) { return ::close(handle) == 0 ? 0 : -1; }

int setTime(int handle, uint16_t date, uint16_t time) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;  // DOS keeps local time
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return -1;
    struct timeval tv[2];
    tv[0].tv_sec = tv[1].tv_sec = t;
    tv[0].tv_usec = tv[1].tv_usec = 0;
    return ::futimes(handle, tv) == 0 ? 0 : -1;
}

int remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

int makeDirectory(const char* path) {
    if (::mkdir(path, 0777) == 0) return 0;
    struct stat st;
    return errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int setAttributes(const char* path, uint8_t attributes) {
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    mode_t mode = st.st_mode & 07777;
    if (attributes & 0x01) {
        mode &= static_cast<mode_t>(~0222);
    } else if ((mode & 0222) == 0) {
        mode |= S_IWUSR;  // no longer read-only
    }
    if (mode == (st.st_mode & 07777)) return 0;
    return ::chmod(path, mode) == 0 ? 0 : -1;
}

}  // namespace hostfiles

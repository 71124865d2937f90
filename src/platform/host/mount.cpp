/*
 * Turns the parsed command line into mounted drives, and finds arguments that name one volume
 * twice. mountAll first drops the drives there are and applies the environment's settings, then
 * mounts in two passes, lettered images before unlettered ones, or the sample disk when no image
 * is named. A failure travels up as an exit status with its reason in error, and the first one
 * ends the work unless this is a restart. The check for doubles looks only at the arguments and
 * the file system, not at mounted drives.
 */
#include "platform/host/mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/drives.h"
#include "platform/sampledisk.h"

namespace hostmount {

namespace {
// The argument as the user wrote it.
std::string argumentText(const cmdline::Mount& m) {
    // Letter B, path x.img and partition 2 give B=x.img@2; a letter or partition of 0 counts as
    // not given and is left out.
    std::string a = m.letter ? std::string(1, m.letter) + "=" + m.path : m.path;
    if (m.partition) a += "@" + std::to_string(m.partition);
    return a;
}
}  // namespace

int refuseSameImageTwice(const cmdline::Options& options, std::string& error) {
    // What a path leads to. A block device goes by st_rdev with ino left 0, since two device nodes
    // can lead to one device; a file goes by st_dev and st_ino. The device flag keeps the two
    // kinds from matching each other.
    struct Seen {
        bool device;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Seen> seen(options.mounts.size());
    std::vector<bool> exists(options.mounts.size(), false);
    for (size_t i = 0; i < options.mounts.size(); ++i) {
        struct stat st {};
        if (options.mounts[i].sample || ::stat(options.mounts[i].path.c_str(), &st) != 0) continue;
        exists[i] = true;
        seen[i] = S_ISBLK(st.st_mode) ? Seen{true, st.st_rdev, 0} : Seen{false, st.st_dev, st.st_ino};
        for (size_t j = 0; j < i; ++j) {
            if (!exists[j] || seen[j].device != seen[i].device || seen[j].dev != seen[i].dev ||
                seen[j].ino != seen[i].ino)
                continue;
            const int pi = options.mounts[i].partition, pj = options.mounts[j].partition;
            // x.img@1 and x.img@2 may stand together, but x.img and x.img@2 are refused: 0 means
            // no partition was chosen, so it conflicts with every other.
            if (pi != 0 && pj != 0 && pi != pj) continue;  // two partitions of one disk
            error = "'" + argumentText(options.mounts[j]) + "' and '" + argumentText(options.mounts[i]) +
                    "' name the same " + (seen[i].device ? "device" : "image") + "; mount it once";
            return 2;
        }
    }
    return 0;
}

bool writeSampleFile(const std::string& path, std::string& error) {
    // O_EXCL makes the existence test and the creation one step, so the unlink calls below only
    // ever follow a file created here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            error = "cannot write the sample disk to " + path + ": the file exists (it is never written over)";
        else
            error = "cannot write the sample disk to " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> image = sampledisk::build();
    const uint8_t* p = image.data();
    size_t left = image.size();
    while (left > 0) {
        ssize_t put = ::write(fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes 0 bytes sets no errno, so it is reported as a full disk. The
            // partial file is removed, or the next try would stop at EEXIST.
            error = "cannot write the sample disk to " + path + ": " + std::strerror(put < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        p += put;
        left -= static_cast<size_t>(put);
    }
    // Some file systems report a failed write only at close, so success has to wait for its
    // result.
    if (::close(fd) != 0) {
        error = "cannot write the sample disk to " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

int mountAll(const cmdline::Options& options, std::string& error, std::vector<std::string>& notices, int sampleFd,
             bool restart) {
    hostdrives::unmountAll();
    if (const char* bad = std::getenv("TORV_BAD_SECTORS")) {
        if (!hostdrives::setBadSectors(bad, &error)) return 1;
    } else {
        hostdrives::setBadSectors("", nullptr);
    }
    hostdrives::setMapping(std::getenv("TORV_NO_MAP") == nullptr);
    int status = 1;  // a failed mount; 2 for a partition the image lacks
    auto mountOne = [&](const cmdline::Mount& m) {
        hostdrives::MountRequest r;
        r.path = m.path;
        r.drive = m.letter ? m.letter - 'A' : -1;
        r.partition = m.partition;
        r.geometry = m.geometry;
        r.readOnly = options.readOnly;
        std::string notice;
        bool badPartition = false;
        if (!hostdrives::mountImage(r, &error, &notice, nullptr, &badPartition)) {
            // On a restart a missing partition is treated like any other failed mount: the letter
            // is reserved, the reason dropped and the next image tried.
            if (badPartition && !restart) status = 2;
            if (!restart) return false;
            // The letter stays taken, so that the images after it keep theirs.
            hostdrives::reserveDrive(r.drive >= 0 ? r.drive : hostdrives::nextFreeDrive());
            error.clear();
            return true;
        }
        // One notice may hold several lines, each becoming an entry of its own. A final newline
        // adds no empty entry, because at then equals the size and the loop ends.
        for (size_t at = 0; at < notice.size();) {
            size_t end = std::min(notice.find('\n', at), notice.size());
            notices.push_back(notice.substr(at, end - at));
            at = end + 1;
        }
        return true;
    };
    // For x.img followed by A=y.img, A goes to y.img although x.img comes first: named letters are
    // reserved and mounted before the unlettered images take what is left.
    for (const cmdline::Mount& m : options.mounts)
        if (m.letter) hostdrives::reserveDrive(m.letter - 'A');
    for (const cmdline::Mount& m : options.mounts)
        if (m.letter && !mountOne(m)) return status;
    for (const cmdline::Mount& m : options.mounts) {
        if (m.letter) continue;
        if (m.sample && !writeSampleFile(m.path, error)) return 1;
        if (!mountOne(m)) return status;
    }
    if (options.mounts.empty()) {
        // Descriptor 0 is a valid one, so only a negative sampleFd leads to a freshly built disk
        // in memory.
        bool ok = sampleFd >= 0 ? hostdrives::mountDescriptor(0, sampleFd, "(sample disk)", options.readOnly, &error)
                                : hostdrives::mountMemory(0, sampledisk::build(), options.readOnly, &error);
        if (!ok) return 1;
    }
    return 0;
}

}  // namespace hostmount

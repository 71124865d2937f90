// Virtual-machine disk images and NBD disks: the formats told by their
// magic bytes, and the disk of tests/images/mk-vm.sh in every format
// qemu-img writes, mounted through the qemu-nbd torv starts: its volumes
// read as the raw disk's, a write lands where it lands on the raw disk, the
// server stops while a command runs and with the drives, and an nbd+unix://
// URI of a disk already exported reads the same.
#include "platform/host/nbd_backend.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/dpb.h"
#include "platform/host/drives.h"
#include "support/fixtures.h"

namespace {

// One row ties a test image to the format detectFormat must report for it. The same table drives
// the mount and write tests, so a new row is covered by all three.
struct Format {
    const char* image;
    hostnbd::VmFormat format;
};
// Both VHD kinds expect the same value: the detector does not tell dynamic from fixed.
const Format kFormats[] = {
    {"vm.qcow2", hostnbd::VmFormat::qcow2},     {"vm.vmdk", hostnbd::VmFormat::vmdk},
    {"vm.vdi", hostnbd::VmFormat::vdi},         {"vm-dynamic.vhd", hostnbd::VmFormat::vhd},
    {"vm-fixed.vhd", hostnbd::VmFormat::vhd},   {"vm.vhdx", hostnbd::VmFormat::vhdx},
};

TEST(VmImages, FormatsByTheirMagicBytes) {
    for (const Format& f : kFormats) {
        REQUIRE_TEST_IMAGE(path, f.image);
        const std::vector<unsigned char> bytes = fixtures::readFile(path);
        ASSERT_GE(bytes.size(), 1024u);
        EXPECT_EQ(hostnbd::detectFormat(bytes.data(), 4096, bytes.data() + bytes.size() - 512), f.format) << f.image;
    }
    // The raw disk is the counter-example: it holds real partitions but must not be taken for a
    // virtual-machine format.
    REQUIRE_TEST_IMAGE(raw, "vm.img");
    const std::vector<unsigned char> bytes = fixtures::readFile(raw);
    EXPECT_EQ(hostnbd::detectFormat(bytes.data(), 4096, bytes.data() + bytes.size() - 512), hostnbd::VmFormat::none);
    // A fixed VHD's footer is its last sector; a raw disk ending in one is one.
    std::vector<uint8_t> head(4096, 0), tail(512, 0);
    // Eight bytes, without the string's terminating zero. The head stays all zeros, so only the
    // tail can give the answer vhd.
    std::memcpy(tail.data(), "conectix", 8);
    EXPECT_EQ(hostnbd::detectFormat(head.data(), head.size(), tail.data()), hostnbd::VmFormat::vhd);
    // A null tail stands for "no last sector to look at". The same zero head then gives none,
    // which shows that the match above came from the tail alone.
    EXPECT_EQ(hostnbd::detectFormat(head.data(), head.size(), nullptr), hostnbd::VmFormat::none);
    EXPECT_TRUE(hostnbd::isNbdUri("nbd://localhost/export"));
    EXPECT_TRUE(hostnbd::isNbdUri("nbd+unix:///?socket=/tmp/s"));
    // The name begins with "nbd" but has no scheme, so it has to stay an ordinary file path.
    EXPECT_FALSE(hostnbd::isNbdUri("nbd.img"));
}

// The qemu-nbd processes this test process started (its children).
int serversRunning() {
    int n = 0;
    DIR* d = ::opendir("/proc");
    // -1 matches neither 0 nor 1, so an unreadable /proc fails the callers' checks instead of
    // passing for "no server".
    if (!d) return -1;
    const std::string me = std::to_string(::getpid());
    while (dirent* e = ::readdir(d)) {
        // Only the numeric entries of /proc are processes; names such as "self" are skipped.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name may itself hold blanks or brackets, so the fields are counted from the
        // last ')'. A process that ended since readdir leaves the line empty and is skipped here.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(qemu-nbd)") == std::string::npos) continue;
        // pid (comm) state ppid ...
        std::string rest = line.substr(close + 2);
        // For "4711 (qemu-nbd) S 4242 1 ..." rest starts as "S 4242 1 ...": the state is "S", and
        // the next cut leaves the parent's pid, 4242, in front.
        std::string state = rest.substr(0, rest.find(' '));
        rest = rest.substr(rest.find(' ') + 1);
        // A zombie has already exited and holds no file open, so it does not count. Comparing the
        // parent pid leaves out servers started by other processes.
        if (state != "Z" && rest.substr(0, rest.find(' ')) == me) ++n;
    }
    ::closedir(d);
    return n;
}

// Tests here work on the process-wide drive table, so it is emptied both before and after each
// one.
struct NbdDisks : testing::Test {
    std::vector<std::string> temps;
    void SetUp() override {
        if (!hostnbd::available()) {
            // Under CI a missing dependency must be a failure, since a skip would go unnoticed;
            // elsewhere the tests are just skipped. Either way the test body does not run.
            if (fixtures::inCi()) FAIL() << "built without libnbd under CI=true";
            GTEST_SKIP() << "built without libnbd";
        }
        if (fixtures::run("command -v qemu-nbd >/dev/null && command -v qemu-img >/dev/null") != 0) {
            if (fixtures::inCi()) FAIL() << "qemu-utils missing under CI=true";
            GTEST_SKIP() << "qemu-nbd or qemu-img missing";
        }
        hostdrives::unmountAll();
    }
    void TearDown() override {
        // Unmounting comes first because it stops the servers that still have the copies open;
        // only then are the files removed.
        hostdrives::unmountAll();
        for (const auto& t : temps) ::unlink(t.c_str());
    }
    // Tests that write use a copy, so the shared image stays as built. The pid in the name keeps
    // parallel runs apart, and the entry in temps removes the file even when an ASSERT ends the
    // test early.
    std::string copyOf(const std::string& src, const std::string& name) {
        std::string p = testing::TempDir() + "torv-nbd-" + std::to_string(::getpid()) + "-" + name;
        EXPECT_EQ(fixtures::run("cp '" + src + "' '" + p + "'"), 0);
        temps.push_back(p);
        return p;
    }
    // letters receives drive numbers, 0 for A. A failed mount is reported here with its error
    // text, so callers need the result only to decide whether to go on.
    static bool mount(const std::string& path, bool readOnly, std::vector<int>* letters, std::string* error = nullptr) {
        hostdrives::MountRequest r;
        r.path = path;
        r.readOnly = readOnly;
        std::string e, notice;
        const bool ok = hostdrives::mountImage(r, &e, &notice, letters);
        if (error) *error = e;
        EXPECT_TRUE(ok) << path << ": " << e;
        return ok;
    }
    // Every sector of a drive's volume, as far as its parameter block goes.
    static std::vector<uint8_t> volume(int drive) {
        // Any failure gives an empty vector. Two failed reads would compare equal, so a reference
        // volume should be checked for being non-empty before it is compared.
        uint8_t dpb[plat::kDpbSize];
        if (!hostdrives::getDpb(drive, dpb)) return {};
        const auto p = plat::decodeDpb(dpb, 5);
        // Clusters are numbered from 2, so there are highestCluster - 1 of them. With highest
        // cluster 101, highest sector in cluster 3 and first data sector 50, that is 100 * 4 + 50
        // = 450 sectors.
        const uint32_t last = (p.highestCluster - 1u) * (p.highestSectorInCluster + 1u) + p.firstDataSector;
        std::vector<uint8_t> out(static_cast<size_t>(last) * p.bytesPerSector);
        for (uint32_t s = 0; s < last; s += 16) {
            // The last read is cut to what is left: of 450 sectors the one at 448 reads 2, not 16.
            const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(16, last - s));
            if (hostdrives::readSectors(drive, s, n, out.data() + static_cast<size_t>(s) * p.bytesPerSector) != 0)
                return {};
        }
        return out;
    }
};

TEST_F(NbdDisks, EveryFormatReadsAsTheRawDisk) {
    REQUIRE_TEST_IMAGE(raw, "vm.img");
    std::vector<int> rawLetters;
    // The raw disk is the reference; its two volumes are read once and every format is compared
    // with them.
    ASSERT_TRUE(mount(raw, true, &rawLetters));
    ASSERT_EQ(rawLetters, (std::vector<int>{0, 1}));  // the primary and the logical drive
    const std::vector<uint8_t> a = volume(0), b = volume(1);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    for (const Format& f : kFormats) {
        REQUIRE_TEST_IMAGE(img, f.image);
        // The raw disk still holds drives 0 and 1, so the image lands on other letters and must be
        // addressed through this vector.
        std::vector<int> letters;
        ASSERT_TRUE(mount(img, true, &letters)) << f.image;
        ASSERT_EQ(letters.size(), 2u) << f.image;
        // The raw disk needs no server, and both volumes of the image share one, so exactly one
        // may be running.
        EXPECT_EQ(serversRunning(), 1) << f.image;
        EXPECT_TRUE(volume(letters[0]) == a) << f.image << ": the primary differs";
        EXPECT_TRUE(volume(letters[1]) == b) << f.image << ": the logical drive differs";
        // A read-only start refuses writes.
        uint8_t s[512] = {};
        EXPECT_EQ(hostdrives::writeSectors(letters[1], 5, 1, s), -1) << f.image;
        hostdrives::unmountAll();
        EXPECT_EQ(serversRunning(), 0) << f.image << ": qemu-nbd left running";
        // unmountAll dropped the raw disk as well. Mounting it again gives the next format the
        // same starting point as the first.
        ASSERT_TRUE(mount(raw, true, nullptr));
    }
}

TEST_F(NbdDisks, AWriteLandsAsOnTheRawDisk) {
    REQUIRE_TEST_IMAGE(raw, "vm.img");
    // Sector 7 of the logical drive (at disk sector 12288) and sector 3 of the primary.
    std::vector<unsigned char> want = fixtures::readFile(raw);
    ASSERT_EQ(want.size(), 8u << 20);
    uint8_t one[512], two[512];
    // The two patterns differ at every index, as 7i + 1 and 255 - i are never equal modulo 256, so
    // swapped sectors cannot go unnoticed.
    for (int i = 0; i < 512; ++i) {
        one[i] = static_cast<uint8_t>(i * 7 + 1);
        two[i] = static_cast<uint8_t>(255 - i);
    }
    // The expected disk is built by hand: the logical drive's sector 7 is disk sector 12295, byte
    // 6295040, and the primary's sector 3 is disk sector 2051, byte 1050112.
    std::memcpy(want.data() + (12288 + 7) * 512, one, 512);
    std::memcpy(want.data() + (2048 + 3) * 512, two, 512);
    for (const Format& f : kFormats) {
        REQUIRE_TEST_IMAGE(src, f.image);
        const std::string img = copyOf(src, f.image);
        std::vector<int> letters;
        ASSERT_TRUE(mount(img, false, &letters)) << f.image;
        ASSERT_EQ(letters.size(), 2u);
        ASSERT_EQ(hostdrives::writeSectors(letters[1], 7, 1, one), 0) << f.image;
        ASSERT_EQ(hostdrives::writeSectors(letters[0], 3, 1, two), 0) << f.image;
        // The reset stands between write and read back, so the written data has to survive it.
        hostdrives::diskReset();
        uint8_t back[512];
        ASSERT_EQ(hostdrives::readSectors(letters[1], 7, 1, back), 0);
        EXPECT_EQ(0, std::memcmp(back, one, 512)) << f.image;
        // qemu-img opens the image itself, so the drives and their server have to let go of it
        // before the conversion.
        hostdrives::unmountAll();
        const std::string out = img + ".raw";
        temps.push_back(out);
        ASSERT_EQ(fixtures::run("qemu-img convert -O raw '" + img + "' '" + out + "'"), 0) << f.image;
        std::vector<unsigned char> got = fixtures::readFile(out);
        // VHD rounds its size up to whole cylinders: the disk is the start.
        ASSERT_GE(got.size(), want.size()) << f.image;
        got.resize(want.size());
        // The whole disk is compared, not just the two sectors, so a stray write anywhere else
        // fails too.
        EXPECT_TRUE(got == want) << f.image << ": the converted disk differs from the raw disk with the same writes";
    }
}

TEST_F(NbdDisks, TheServerStopsWhileACommandRunsAndWithTheDrives) {
    REQUIRE_TEST_IMAGE(src, "vm.qcow2");
    const std::string img = copyOf(src, "release.qcow2");
    std::vector<int> letters;
    ASSERT_TRUE(mount(img, false, &letters));
    EXPECT_EQ(serversRunning(), 1);
    const std::vector<uint8_t> before = volume(letters[0]);
    ASSERT_FALSE(before.empty());
    // Releasing stops the server but keeps the drives: after reacquireAll the same letters are
    // used again without a new mount.
    hostdrives::releaseAll();
    EXPECT_EQ(serversRunning(), 0) << "qemu-nbd holds the image while a command runs";
    // The image is free: another program may take it (qemu-img's lock).
    EXPECT_EQ(fixtures::run("qemu-img info '" + img + "' >/dev/null 2>&1"), 0);
    std::string error;
    ASSERT_TRUE(hostdrives::reacquireAll(&error)) << error;
    EXPECT_EQ(serversRunning(), 1);
    EXPECT_TRUE(volume(letters[0]) == before);
    uint8_t s[512] = {1, 2, 3};
    // This write alters the volume, so it has to follow the comparison with the earlier contents.
    EXPECT_EQ(hostdrives::writeSectors(letters[0], 40, 1, s), 0) << "writable again";
    hostdrives::unmountAll();
    EXPECT_EQ(serversRunning(), 0);
}

TEST_F(NbdDisks, AnExportedDiskByItsUri) {
    REQUIRE_TEST_IMAGE(raw, "vm.img");
    REQUIRE_TEST_IMAGE(src, "vm.qcow2");
    std::vector<int> rawLetters;
    ASSERT_TRUE(mount(raw, true, &rawLetters));
    const std::vector<uint8_t> b = volume(1);
    hostdrives::unmountAll();

    // A server of this test's own, persistent, on a socket of its own.
    const std::string sock = testing::TempDir() + "torv-nbd-uri-" + std::to_string(::getpid()) + ".sock";
    ::unlink(sock.c_str());
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    // The child only replaces itself with the server. If that fails, _exit ends it at once,
    // without running the exit handlers and stream flushes inherited from the test process.
    if (server == 0) {
        ::execlp("qemu-nbd", "qemu-nbd", "--persistent", "--read-only", "--format=qcow2",
                 ("--socket=" + sock).c_str(), src.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits for the socket file for at most 500 * 10 ms, about 5 seconds. If it never appears, the
    // mount below fails and reports it.
    for (int i = 0; i < 500 && ::access(sock.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<int> letters;
    // Asks for a writable mount of an export served read-only; the mount is still expected to
    // succeed.
    const bool ok = mount("nbd+unix:///?socket=" + sock, false, &letters);
    // A plain if, not an ASSERT: returning here would leave the forked server running and its
    // socket behind.
    if (ok) {
        EXPECT_EQ(letters.size(), 2u);
        if (letters.size() == 2) {
            EXPECT_TRUE(volume(letters[1]) == b);
        }
        // The forked server is a child of this process too, so 1 means that mounting the URI
        // started no second one.
        EXPECT_EQ(serversRunning(), 1) << "only the test's own server";
        hostdrives::unmountAll();
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ::unlink(sock.c_str());
}

}  // namespace

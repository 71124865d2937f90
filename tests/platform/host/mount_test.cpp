/*
 * Turns lists of mount options into drives and checks the statuses, messages and drive contents
 * that result. Each test fills a cmdline::Options, hands it to hostmount::mountAll or
 * hostmount::refuseSameImageTwice, and looks at the outcome through hostdrives, where drive 0 is
 * A:. The images are sample disks written to temporary files. The drive table and the
 * TORV_BAD_SECTORS variable belong to the whole process, so the fixture resets both after each
 * test.
 */
#include "platform/host/mount.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/host/drives.h"
#include "platform/sampledisk.h"

namespace {

struct Mounting : testing::Test {
    // A name prefix rather than a directory: x.img becomes torv-mount-<pid>-x.img directly in the
    // temp directory, and the process id keeps parallel runs apart.
    std::string dir = testing::TempDir() + "torv-mount-" + std::to_string(::getpid()) + "-";
    std::vector<std::string> temps;
    // Runs even when an ASSERT ended the test early, so neither drives nor the variable leak into
    // the next one. Drives are unmounted before their files are removed.
    void TearDown() override {
        hostdrives::unmountAll();
        ::unsetenv("TORV_BAD_SECTORS");
        for (const auto& t : temps) ::unlink(t.c_str());
    }
    // Registers the name for removal and deletes any leftover, so the file is sure not to exist on
    // return. Tests use this directly for images that must be missing or are still to be created.
    std::string path(const std::string& name) {
        temps.push_back(dir + name);
        ::unlink(temps.back().c_str());
        return temps.back();
    }
    std::string image(const std::string& name) {
        std::string p = path(name);
        auto v = sampledisk::build();
        // The unnamed stream is flushed and closed at the end of the statement, so the whole image
        // is in the file before a test mounts it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
        return p;
    }
    // Sets the path alone; with the letter left at its default, mountAll picks a free drive.
    static cmdline::Mount positional(const std::string& p) {
        cmdline::Mount m;
        m.path = p;
        return m;
    }
    static uint8_t label0(int drive) {
        uint8_t s[512] = {};
        return hostdrives::readSectors(drive, 0, 1, s) == 0 ? s[43] : 0;
    }
};

TEST_F(Mounting, NoImageMountsTheSampleAsA) {
    cmdline::Options o;
    std::string error;
    std::vector<std::string> notices;
    ASSERT_EQ(hostmount::mountAll(o, error, notices), 0) << error;
    uint8_t dpb[plat::kDpbSize];
    EXPECT_TRUE(hostdrives::getDpb(0, dpb));
    EXPECT_FALSE(hostdrives::isMounted(1));
    EXPECT_EQ(hostdrives::currentDrive(), 0);
}

// The order given is x, A=y, C=z, x. The explicit letters are settled first, giving y A: and z C:;
// the two plain arguments then fill the gaps in order, so x lands on B: and again on D:.
TEST_F(Mounting, ExplicitLettersFirstThenImagesOnTheFreeOnes) {
    std::string x = image("x.img"), y = image("y.img"), z = image("z.img");
    cmdline::Options o;
    o.mounts.push_back(positional(x));
    cmdline::Mount a = positional(y);
    a.letter = 'A';
    o.mounts.push_back(a);
    cmdline::Mount c = positional(z);
    c.letter = 'C';
    o.mounts.push_back(c);
    o.mounts.push_back(positional(x));  // the same file again shares its opening
    std::string error;
    std::vector<std::string> notices;
    ASSERT_EQ(hostmount::mountAll(o, error, notices), 0) << error;
    for (int d : {0, 1, 2, 3}) EXPECT_TRUE(hostdrives::isMounted(d)) << d;
    EXPECT_FALSE(hostdrives::isMounted(4));
    // B: is x.img: a write through B: shows on D:.
    uint8_t s[512] = {0x77};
    ASSERT_EQ(hostdrives::writeSectors(1, 2000, 1, s), 0);
    uint8_t r[512];
    ASSERT_EQ(hostdrives::readSectors(3, 2000, 1, r), 0);
    EXPECT_EQ(r[0], 0x77);
    ASSERT_EQ(hostdrives::readSectors(0, 2000, 1, r), 0);
    // A: is y.img, a separate file, so its sector keeps the sample's zero.
    EXPECT_EQ(r[0], 0x00);
}

// An image a command moved away: the first start ends on it with the reason;
// a restart leaves its letter empty (no disk there) and the images after it
// keep their letters.
TEST_F(Mounting, ImageGoneAtARestartLeavesItsLetterEmpty) {
    // Only a.img and c.img are written; path() leaves gone.img as a name without a file.
    std::string a = image("a.img"), b = path("gone.img"), c = image("c.img");
    cmdline::Options o;
    for (const std::string& p : {a, b, c}) o.mounts.push_back(positional(p));
    cmdline::Mount d = positional(path("gone-d.img"));
    d.letter = 'D';
    o.mounts.push_back(d);
    std::string error;
    std::vector<std::string> notices;
    EXPECT_EQ(hostmount::mountAll(o, error, notices), 1);
    // Two images are missing, but the one with an explicit letter is tried first, so the message
    // names gone-d.img and not gone.img.
    EXPECT_NE(error.find("cannot open " + d.path), std::string::npos) << error;
    hostdrives::unmountAll();

    // The message of the failed start has to go, since the restart is expected to leave error
    // empty.
    error.clear();
    ASSERT_EQ(hostmount::mountAll(o, error, notices, -1, true), 0) << error;
    EXPECT_TRUE(error.empty()) << error;
    uint8_t dpb[plat::kDpbSize];
    EXPECT_TRUE(hostdrives::getDpb(0, dpb));
    EXPECT_FALSE(hostdrives::isMounted(1));
    EXPECT_FALSE(hostdrives::getDpb(1, dpb));
    EXPECT_TRUE(hostdrives::getDpb(2, dpb)) << "c.img keeps C:";
    EXPECT_FALSE(hostdrives::isMounted(3));
    // B: and D: have no disk but stay reserved, so the next free drive is 4 (E:) and not 1.
    EXPECT_EQ(hostdrives::nextFreeDrive(), 4);
}

TEST_F(Mounting, SampleFileIsWrittenOnceAndNeverOverAFile) {
    std::string p = path("new-sample.img");
    cmdline::Options o;
    cmdline::Mount m = positional(p);
    m.sample = true;
    o.mounts.push_back(m);
    std::string error;
    std::vector<std::string> notices;
    ASSERT_EQ(hostmount::mountAll(o, error, notices), 0) << error;
    uint8_t dpb[plat::kDpbSize];
    EXPECT_TRUE(hostdrives::getDpb(0, dpb));
    // A marker put into the file after its creation: if the second run wrote the sample again,
    // this byte would be lost.
    uint8_t s[512] = {0x99};
    EXPECT_EQ(hostdrives::writeSectors(0, 2000, 1, s), 0);  // mounted from the file, writable
    hostdrives::unmountAll();

    EXPECT_EQ(hostmount::mountAll(o, error, notices), 1);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_NE(error.find(p), std::string::npos) << error;
    std::ifstream in(p, std::ios::binary);
    // Sector 2000 starts at byte 2000 * 512 = 1,024,000 of the file.
    in.seekg(2000 * 512);
    EXPECT_EQ(in.get(), 0x99);  // untouched by the second run
}

TEST_F(Mounting, FailuresNameTheImageAndExitOne) {
    std::string ok = image("ok.img");
    cmdline::Options o;
    o.mounts.push_back(positional(ok));
    o.mounts.push_back(positional(dir + "missing.img"));
    std::string error;
    std::vector<std::string> notices;
    EXPECT_EQ(hostmount::mountAll(o, error, notices), 1);
    EXPECT_NE(error.find("missing.img"), std::string::npos) << error;

    ::setenv("TORV_BAD_SECTORS", "A:nine", 1);
    // With the missing image dropped, the malformed sector list is the one thing left that can
    // fail.
    o.mounts.pop_back();
    EXPECT_EQ(hostmount::mountAll(o, error, notices), 1);
    EXPECT_NE(error.find("TORV_BAD_SECTORS"), std::string::npos) << error;

    ::setenv("TORV_BAD_SECTORS", "A:9", 1);
    // The variable is read at each mountAll call, so the new value takes effect here. Sector 9
    // then fails while its neighbour 8 still reads.
    ASSERT_EQ(hostmount::mountAll(o, error, notices), 0) << error;
    uint8_t s[512];
    EXPECT_EQ(hostdrives::readSectors(0, 9, 1, s), -1);
    EXPECT_EQ(hostdrives::readSectors(0, 8, 1, s), 0);
}

}  // namespace

// One image named twice, by any path, is refused before anything is
// mounted; two partitions of one image are two volumes.
TEST_F(Mounting, TheSameImageTwiceIsRefusedWhateverThePath) {
    const std::string x = image("same-x.img"), y = image("same-y.img");
    // path() has cleared both names, which symlink() and link() need: they fail if the new name
    // already exists.
    const std::string link = path("same-link.img"), hard = path("same-hard.img");
    ASSERT_EQ(::symlink(x.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(x.c_str(), hard.c_str()), 0);
    // Turns /tmp/x.img into /tmp/./x.img, the same file under a different string, so comparing the
    // paths as text would miss it.
    const std::string dot = x.substr(0, x.rfind('/')) + "/./" + x.substr(x.rfind('/') + 1);
    // Partition 0 means the whole image and letter 0 means no drive was named.
    struct Arg {
        std::string path;
        int partition;
        char letter;
    };
    // In a case expecting 2, the clashing pair must be the last two args, because the message
    // check below looks at just those.
    struct Case {
        const char* what;
        std::vector<Arg> args;
        int status;
    };
    // A whole image clashes with any partition of itself, so 0 with 2 is refused while 1 with 2
    // passes. A file that does not exist yet is no error here.
    const Case cases[] = {
        {"the same path", {{x, 0, 0}, {x, 0, 0}}, 2},
        {"another spelling", {{x, 0, 0}, {dot, 0, 0}}, 2},
        {"a symbolic link", {{link, 0, 0}, {x, 0, 0}}, 2},
        {"a hard link", {{x, 0, 0}, {hard, 0, 0}}, 2},
        {"through --drive", {{y, 0, 0}, {x, 0, 'C'}, {x, 0, 0}}, 2},
        {"one partition twice", {{x, 1, 'A'}, {x, 1, 'B'}}, 2},
        {"the whole image and a partition", {{x, 0, 0}, {x, 2, 'B'}}, 2},
        {"two partitions", {{x, 1, 'A'}, {x, 2, 'B'}}, 0},
        {"two images", {{x, 0, 0}, {y, 0, 0}}, 0},
        {"a file still to be made", {{x, 0, 0}, {path("same-new.img"), 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cmdline::Options o;
        for (const Arg& a : c.args) {
            cmdline::Mount m = positional(a.path);
            m.partition = a.partition;
            m.letter = a.letter;
            o.mounts.push_back(m);
        }
        std::string error;
        EXPECT_EQ(hostmount::refuseSameImageTwice(o, error), c.status) << error;
        if (c.status == 0) {
            EXPECT_TRUE(error.empty()) << error;
            continue;
        }
        // Both arguments are named, as given.
        const Arg& second = c.args.back();
        const Arg& first = c.args[c.args.size() - 2];
        // An argument with a letter is expected in its --drive form: for {x, 0, 'C'} the message
        // must hold 'C= followed by the path, for a plain one the quote and the path. The closing
        // quote is not part of the search, so text may follow the path.
        EXPECT_NE(error.find("'" + (first.letter ? std::string(1, first.letter) + "=" : "") + first.path),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("'" + (second.letter ? std::string(1, second.letter) + "=" : "") + second.path),
                  std::string::npos)
            << error;
        EXPECT_FALSE(hostdrives::isMounted(0)) << "nothing is mounted";
    }
}

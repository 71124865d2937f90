// The write-ahead journal under the host's drives, and --history, --undo
// and --redo over it, on copies of the journal test images.
#include "platform/host/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/host/cmdline.h"
#include "platform/host/drives.h"
#include "platform/host/undo.h"
#include "support/fixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

struct Journal : testing::Test {
    std::string dir, image, other;
    std::vector<std::string> trace;

    void SetUp() override {
        hostdrives::unmountAll();
        hostdrives::setBadSectors("", nullptr);
        dir = testing::TempDir() + "torv-journal-" + std::to_string(::getpid());
        fixtures::run("rm -rf '" + dir + "'");
        ::mkdir(dir.c_str(), 0700);
        settings();
        hostjournal::setStepBytes(32u << 20);
    }
    void TearDown() override {
        hostdrives::unmountAll();
        hostjournal::setTrace(nullptr);
        hostjournal::setStepBytes(32u << 20);
        hostjournal::configure(hostjournal::Settings{});
        fixtures::run("rm -rf '" + dir + "'");
    }
    void settings(int64_t fullAfter = -1, uint64_t limit = hostjournal::kDefaultLimit, bool cont = false) {
        hostjournal::Settings s;
        s.enabled = true;
        s.directory = dir + "/journal";
        s.fullAfter = fullAfter;
        s.limit = limit;
        s.continueSession = cont;
        hostjournal::configure(s);
    }
    // A copy of a test image in the test's folder.
    std::string copy(const std::string& name, const std::string& as) {
        std::string src = fixtures::testImage(name);
        EXPECT_FALSE(src.empty()) << name << " was not built (tests/images)";
        std::string to = dir + "/" + as;
        writeFile(to, fixtures::readFile(src));
        return to;
    }
    bool mount(const std::string& path, int partition = 0, std::string* notice = nullptr) {
        hostdrives::MountRequest r;
        r.path = path;
        r.drive = 0;
        r.partition = partition;
        std::string error, note;
        bool ok = hostdrives::mountImage(r, &error, &note);
        if (notice) *notice = note;
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    std::string journalFile() {
        hostdrives::DriveInfo info;
        EXPECT_TRUE(hostdrives::driveInfo(0, info));
        return info.journal;
    }
    hostjournal::Contents contents(const std::string& file) {
        hostjournal::Contents c;
        int fd = ::open(file.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << file;
        std::string error;
        EXPECT_TRUE(hostjournal::load(fd, c, &error)) << error;
        ::close(fd);
        return c;
    }
    // Runs torv's command-line side on the image; returns its exit status.
    int cli(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) {
        hostdrives::unmountAll();
        cmdline::Options o;
        std::string error;
        std::vector<std::string> all = args;
        all.push_back("--journal-dir");
        all.push_back(dir + "/journal");
        EXPECT_EQ(cmdline::parse(all, cmdline::pathExists, o, error), 0) << error;
        std::string o1, e1;
        int status = hostundo::run(o, o1, e1);
        if (out) *out = o1;
        if (err) *err = e1;
        return status;
    }
};

Bytes sectors(uint8_t fill, size_t n = 1) { return Bytes(512 * n, fill); }

// A write inside an operation reaches the image only at its end, after the
// journal was flushed; the drive's reads see it before that.
TEST_F(Journal, WritesAreHeldUntilTheOperationEndsAndTheJournalIsFlushedFirst) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes before = fixtures::readFile(image);
    ASSERT_TRUE(mount(image));
    hostjournal::setTrace(&trace);
    hostdrives::beginOperation("test: two writes");
    const Bytes a = sectors(0xA1, 2), b = sectors(0xB2);
    ASSERT_EQ(hostdrives::writeSectors(0, 40, 2, a.data()), 0);
    ASSERT_EQ(hostdrives::writeSectors(0, 41, 1, b.data()), 0);
    EXPECT_EQ(fixtures::readFile(image), before) << "nothing reaches the image inside the operation";
    Bytes seen(3 * 512);
    ASSERT_EQ(hostdrives::readSectors(0, 40, 3, seen.data()), 0);
    EXPECT_EQ(slice(seen, 0, 512), sectors(0xA1));
    EXPECT_EQ(slice(seen, 512, 512), sectors(0xB2));
    EXPECT_EQ(slice(seen, 1024, 512), slice(before, 42 * 512, 512));
    EXPECT_TRUE(trace.empty());
    ASSERT_TRUE(hostdrives::endOperation());
    EXPECT_EQ(trace, (std::vector<std::string>{"sync", "apply 40 2", "apply 41 1"}));
    const Bytes after = fixtures::readFile(image);
    EXPECT_EQ(slice(after, 40 * 512, 512), sectors(0xA1));
    EXPECT_EQ(slice(after, 41 * 512, 512), sectors(0xB2));

    // The journal: the session, the operation and its writes with the old bytes.
    const hostjournal::Contents c = contents(journalFile());
    ASSERT_EQ(c.sessions.size(), 1u);
    char real[4096];
    ASSERT_TRUE(::realpath(image.c_str(), real));
    EXPECT_EQ(c.sessions[0].path, real);
    EXPECT_EQ(c.sessions[0].sectorSize, 512u);
    EXPECT_EQ(c.sessions[0].bootHash, hostjournal::sectorHash(before.data(), 512));
    ASSERT_EQ(c.operations.size(), 1u);
    const hostjournal::OperationRecord& o = c.operations[0];
    EXPECT_EQ(o.label, "test: two writes");
    EXPECT_TRUE(o.ended);
    ASSERT_EQ(o.writes.size(), 2u);
    EXPECT_EQ(o.writes[1].first, 41u);
    EXPECT_EQ(o.writes[1].newHashes[0], hostjournal::sectorHash(b.data(), 512));
    int fd = ::open(journalFile().c_str(), O_RDONLY);
    Bytes old;
    ASSERT_TRUE(hostjournal::readOld(fd, o.writes[0], 512, old));
    EXPECT_EQ(old, slice(before, 40 * 512, 1024));
    ASSERT_TRUE(hostjournal::readOld(fd, o.writes[1], 512, old));
    EXPECT_EQ(old, sectors(0xA1)) << "the second write's old bytes are what the first one wrote";
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(journalFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir + "/journal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A write outside any operation is an operation of its own, flushed before
// it reaches the image.
// Runs written with the bytes of the run before them (a Wipe's zeroed
// cluster after cluster) share those bytes while held: every run still
// reaches its own sectors, reads see the newest bytes, each record carries
// the hashes of its own new bytes, and runs that follow each other on the
// disk reach it in one write.
TEST_F(Journal, RepeatedBytesAreHeldOnceAndAppliedToEveryRun) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes before = fixtures::readFile(image);
    ASSERT_TRUE(mount(image));
    hostjournal::setTrace(&trace);
    hostdrives::beginOperation("test: repeated bytes");
    struct Case {
        uint32_t first, count;
        uint8_t fill;
    };
    // 40.. and 44.. repeat the run before; 48 repeats 44's bytes with
    // another count; 60 comes back to bytes held earlier (not the last);
    // 70 and 72 repeat the bytes across a gap.
    const Case cases[] = {{40, 2, 0x11}, {42, 2, 0x11}, {44, 2, 0x11}, {46, 2, 0x22}, {48, 1, 0x22},
                          {49, 1, 0x22}, {50, 2, 0x33}, {60, 2, 0x11}, {70, 1, 0x44}, {72, 1, 0x44}};
    for (const Case& c : cases) {
        const Bytes b = sectors(c.fill, c.count);
        ASSERT_EQ(hostdrives::writeSectors(0, c.first, static_cast<uint16_t>(c.count), b.data()), 0) << c.first;
    }
    // The last run's bytes overwritten in place by other bytes.
    const Bytes last = sectors(0x55);
    ASSERT_EQ(hostdrives::writeSectors(0, 72, 1, last.data()), 0);
    auto expected = [&](uint32_t sector) {
        if (sector == 72) return sectors(0x55);
        for (const Case& c : cases)
            if (sector >= c.first && sector < c.first + c.count) return sectors(c.fill);
        return slice(before, sector * 512, 512);
    };
    Bytes seen(40 * 512);
    ASSERT_EQ(hostdrives::readSectors(0, 38, 40, seen.data()), 0);
    for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ(slice(seen, k * 512, 512), expected(38 + k)) << "read " << 38 + k;
    ASSERT_TRUE(hostdrives::endOperation());
    EXPECT_EQ(trace, (std::vector<std::string>{"sync", "apply 40 12", "apply 60 2", "apply 70 1", "apply 72 1",
                                               "apply 72 1"}));
    const Bytes after = fixtures::readFile(image);
    for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ(slice(after, (38 + k) * 512, 512), expected(38 + k)) << 38 + k;

    const hostjournal::Contents c = contents(journalFile());
    ASSERT_EQ(c.operations.size(), 1u);
    const hostjournal::OperationRecord& o = c.operations[0];
    ASSERT_EQ(o.writes.size(), std::size(cases) + 1);
    for (size_t w = 0; w < o.writes.size(); ++w) {
        const uint8_t fill = w < std::size(cases) ? cases[w].fill : 0x55;
        ASSERT_EQ(o.writes[w].newHashes.size(), o.writes[w].count);
        for (uint64_t h : o.writes[w].newHashes)
            EXPECT_EQ(h, hostjournal::sectorHash(sectors(fill).data(), 512)) << "write " << w;
    }
    EXPECT_EQ(cli({"--undo", image}), 0);
    EXPECT_EQ(fixtures::readFile(image), before);
}

TEST_F(Journal, AWriteOutsideAnOperationIsJournaledAlone) {
    image = copy("journal-floppy.img", "a.img");
    ASSERT_TRUE(mount(image));
    hostjournal::setTrace(&trace);
    const Bytes a = sectors(0x5A);
    ASSERT_EQ(hostdrives::writeSectors(0, 50, 1, a.data()), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"sync", "apply 50 1"}));
    EXPECT_EQ(slice(fixtures::readFile(image), 50 * 512, 512), a);
    const hostjournal::Contents c = contents(journalFile());
    ASSERT_EQ(c.operations.size(), 1u);
    EXPECT_EQ(c.operations[0].label, "write at sector 0x32");
}

// No room for a record: the write fails, the operation with it, and the
// image is as before, also when a step of the operation had reached it.
TEST_F(Journal, NoRoomFailsTheWholeOperationAndLeavesTheImage) {
    struct Case {
        const char* name;
        size_t stepBytes;
    } cases[] = {{"held in memory", 32u << 20}, {"applied in steps", 1024}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        hostdrives::unmountAll();
        fixtures::run("rm -rf '" + dir + "/journal'");
        image = copy("journal-floppy.img", "a.img");
        const Bytes before = fixtures::readFile(image);
        // Room for the session, the operation and two writes of two sectors
        // (about 2,400 bytes), not for a third.
        settings(3000);
        hostjournal::setStepBytes(k.stepBytes);
        ASSERT_TRUE(mount(image));
        hostdrives::beginOperation("test: too big");
        const Bytes a = sectors(0x11, 2);
        EXPECT_EQ(hostdrives::writeSectors(0, 60, 2, a.data()), 0);
        EXPECT_EQ(hostdrives::writeSectors(0, 62, 2, a.data()), 0);
        EXPECT_EQ(hostdrives::writeSectors(0, 64, 2, a.data()), -1) << "no room for its record";
        EXPECT_EQ(hostdrives::writeSectors(0, 66, 1, a.data()), -1) << "the operation has failed";
        EXPECT_FALSE(hostdrives::endOperation());
        EXPECT_EQ(fixtures::readFile(image), before);
        EXPECT_TRUE(contents(journalFile()).operations.empty()) << "the failed operation is not in the journal";
    }
}

// A journal that cannot be written at start-up: the drive takes no writes.
TEST_F(Journal, NoRoomAtStartOpensTheDriveWithoutWrites) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes before = fixtures::readFile(image);
    settings(10);
    std::string notice;
    ASSERT_TRUE(mount(image, 0, &notice));
    EXPECT_NE(notice.find("cannot write the journal"), std::string::npos) << notice;
    EXPECT_NE(notice.find("opened read-only"), std::string::npos) << notice;
    const Bytes a = sectors(0x22);
    EXPECT_EQ(hostdrives::writeSectors(0, 70, 1, a.data()), -1);
    EXPECT_EQ(fixtures::readFile(image), before);
}

// Damage: a torn last record is cut off and forgotten; a flipped byte
// before the end is reported with its offset, and the journal refused.
TEST_F(Journal, ATornEndIsIgnoredAndDamageElsewhereIsReported) {
    image = copy("journal-floppy.img", "a.img");
    ASSERT_TRUE(mount(image));
    const Bytes a = sectors(0x33);
    for (uint32_t s = 80; s < 83; ++s) ASSERT_EQ(hostdrives::writeSectors(0, s, 1, a.data()), 0);
    const std::string file = journalFile();
    hostdrives::unmountAll();
    const Bytes whole = fixtures::readFile(file);
    hostjournal::Contents c = contents(file);
    ASSERT_EQ(c.operations.size(), 3u);
    const uint64_t lastOp = c.operations[2].writes[0].oldOffset;  // inside the last write record

    // Torn: the file ends inside the last operation's write.
    writeFile(file, slice(whole, 0, static_cast<size_t>(lastOp) + 100));
    c = contents(file);
    EXPECT_TRUE(c.torn);
    EXPECT_FALSE(c.damaged);
    EXPECT_EQ(c.operations.size(), 3u);
    EXPECT_TRUE(c.operations[2].writes.empty());
    ASSERT_TRUE(mount(image));  // cuts the torn record off and goes on
    ASSERT_EQ(hostdrives::writeSectors(0, 90, 1, a.data()), 0);
    hostdrives::unmountAll();
    c = contents(file);
    EXPECT_FALSE(c.torn);
    EXPECT_EQ(c.operations.size(), 4u);

    // A flipped byte in the middle.
    writeFile(file, whole);
    Bytes bad = whole;
    const size_t flip = static_cast<size_t>(contents(file).operations[1].writes[0].oldOffset) + 7;
    bad[flip] ^= 0x40;
    writeFile(file, bad);
    c = contents(file);
    EXPECT_TRUE(c.damaged);
    EXPECT_LT(c.damageOffset, flip);
    EXPECT_EQ(c.operations.size(), 2u) << "what comes before the damage is read";
    std::string notice;
    ASSERT_TRUE(mount(image, 0, &notice));
    EXPECT_NE(notice.find("damaged at offset " + std::to_string(c.damageOffset)), std::string::npos) << notice;
    EXPECT_EQ(hostdrives::writeSectors(0, 91, 1, a.data()), -1);
    std::string out, err;
    EXPECT_EQ(cli({"--history", image}, &out, &err), 1);
    EXPECT_NE(err.find("damaged at offset " + std::to_string(c.damageOffset)), std::string::npos) << err;
    EXPECT_EQ(cli({"--undo", image}, &out, &err), 1);
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
}

// The sample disk in memory, a descriptor handed over and a read-only open
// keep no journal; --no-journal (journals off) neither.
TEST_F(Journal, NoJournalWhereThereIsNothingToKeepItFor) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes a = sectors(0x5C);
    struct Case {
        const char* name;
        bool (*mount)(const std::string& image);
    } cases[] = {
        {"memory", [](const std::string& p) {
             return hostdrives::mountMemory(0, fixtures::readFile(p), false, nullptr);
         }},
        {"descriptor", [](const std::string& p) {
             return hostdrives::mountDescriptor(0, ::open(p.c_str(), O_RDWR | O_CLOEXEC), "d", false, nullptr);
         }},
        {"read-only", [](const std::string& p) {
             hostdrives::MountRequest r;
             r.path = p;
             r.drive = 0;
             r.readOnly = true;
             return hostdrives::mountImage(r, nullptr, nullptr);
         }},
        {"journals off", [](const std::string& p) {
             hostjournal::configure(hostjournal::Settings{});
             hostdrives::MountRequest r;
             r.path = p;
             r.drive = 0;
             return hostdrives::mountImage(r, nullptr, nullptr);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        hostdrives::unmountAll();
        ASSERT_TRUE(k.mount(image));
        hostdrives::DriveInfo info;
        ASSERT_TRUE(hostdrives::driveInfo(0, info));
        EXPECT_TRUE(info.journal.empty());
        hostdrives::writeSectors(0, 160, 1, a.data());
        hostdrives::unmountAll();
        std::string listing;
        fixtures::run("ls -A '" + dir + "/journal' 2>/dev/null", &listing);
        EXPECT_EQ(listing, "");
    }
}

// Two partitions of one image have a journal each.
TEST_F(Journal, TwoPartitionsOfOneImageHaveTwoJournals) {
    image = copy("journal-parts.img", "p.img");
    std::vector<int> drives;
    hostdrives::MountRequest r;
    r.path = image;
    std::string error, notice;
    ASSERT_TRUE(hostdrives::mountImage(r, &error, &notice, &drives)) << error;
    ASSERT_EQ(drives.size(), 2u);
    hostdrives::DriveInfo one, two;
    ASSERT_TRUE(hostdrives::driveInfo(drives[0], one));
    ASSERT_TRUE(hostdrives::driveInfo(drives[1], two));
    EXPECT_FALSE(one.journal.empty());
    EXPECT_FALSE(two.journal.empty());
    EXPECT_NE(one.journal, two.journal);
    EXPECT_NE(one.journal.find("@1048576.journal"), std::string::npos) << one.journal;
    const Bytes a = sectors(0x44);
    ASSERT_EQ(hostdrives::writeSectors(drives[1], 100, 1, a.data()), 0);
    EXPECT_TRUE(contents(one.journal).operations.empty());
    EXPECT_EQ(contents(two.journal).operations.size(), 1u);
    // Partition 2 is undone as IMAGE@2; partition 1 has nothing to undo.
    EXPECT_EQ(cli({"--undo", image + "@1"}), 1);
    EXPECT_EQ(cli({"--undo", image + "@2"}), 0);
    const Bytes after = fixtures::readFile(image);
    EXPECT_EQ(slice(after, 40960ull * 512 + 100 * 512, 512), slice(fixtures::readFile(fixtures::testImage("journal-parts.img")), 40960ull * 512 + 100 * 512, 512));
}

// Old sessions go at start-up, whole and oldest first; the new one stays.
TEST_F(Journal, TheLimitDropsWholeOldSessions) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes a = sectors(0x55, 4);
    std::vector<uint64_t> sizes;
    for (int session = 0; session < 3; ++session) {
        ASSERT_TRUE(mount(image));
        ASSERT_EQ(hostdrives::writeSectors(0, 100 + 4 * static_cast<uint32_t>(session), 4, a.data()), 0);
        hostdrives::unmountAll();
    }
    std::string file = dir + "/journal/";
    {
        ASSERT_TRUE(mount(image));
        file = journalFile();
        hostdrives::unmountAll();
    }
    hostjournal::Contents c = contents(file);
    ASSERT_EQ(c.sessions.size(), 4u);
    const uint64_t oneSession = c.sessions[1].fileOffset - c.sessions[0].fileOffset;
    // Room for two sessions of writes and the empty one.
    settings(-1, 2 * oneSession + 200);
    ASSERT_TRUE(mount(image));
    hostdrives::unmountAll();
    c = contents(file);
    ASSERT_EQ(c.sessions.size(), 4u) << "the two newest with their writes, the empty one and the new one";
    ASSERT_EQ(c.operations.size(), 2u);
    EXPECT_EQ(c.operations[0].number, 2u) << "numbers go on";
    EXPECT_EQ(c.operations[0].writes[0].first, 104u);
    // An operation larger than the limit is still journaled whole.
    settings(-1, 100);
    ASSERT_TRUE(mount(image));
    const Bytes big = sectors(0x66, 16);
    ASSERT_EQ(hostdrives::writeSectors(0, 200, 16, big.data()), 0);
    hostdrives::unmountAll();
    c = contents(file);
    ASSERT_EQ(c.operations.size(), 1u);
    EXPECT_EQ(c.operations[0].sectorsWritten(), 16u);
}

// A journal is locked while its drive is open: a second writer is refused.
TEST_F(Journal, ASecondWriterOfAJournalIsRefused) {
    image = copy("journal-floppy.img", "a.img");
    ASSERT_TRUE(mount(image));
    hostdrives::DriveInfo info;
    ASSERT_TRUE(hostdrives::driveInfo(0, info));
    hostjournal::OpenRequest r;
    r.realPath = info.realPath;
    r.imageSize = info.imageSize;
    r.offset = info.offset;
    r.sectorSize = info.sectorSize;
    r.device = {nullptr, [](void*, uint32_t, uint32_t, uint8_t*) { return false; },
                [](void*, uint32_t, uint32_t, const uint8_t*) { return false; }};
    std::string error;
    EXPECT_EQ(hostjournal::open(r, &error), nullptr);
    EXPECT_NE(error.find("is locked by another program"), std::string::npos) << error;
    hostdrives::unmountAll();
    hostjournal::Journal* j = hostjournal::open(r, &error);
    EXPECT_NE(j, nullptr) << error;
    hostjournal::close(j);
}

// A restart after a command goes on with its session.
TEST_F(Journal, ARestartGoesOnWithTheSession) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes a = sectors(0x77);
    ASSERT_TRUE(mount(image));
    ASSERT_EQ(hostdrives::writeSectors(0, 120, 1, a.data()), 0);
    const std::string file = journalFile();
    hostdrives::unmountAll();
    settings(-1, hostjournal::kDefaultLimit, true);
    ASSERT_TRUE(mount(image));
    ASSERT_EQ(hostdrives::writeSectors(0, 121, 1, a.data()), 0);
    hostdrives::unmountAll();
    const hostjournal::Contents c = contents(file);
    EXPECT_EQ(c.sessions.size(), 1u);
    EXPECT_EQ(c.operations.size(), 2u);
}

// --undo walks back operation by operation, byte for byte; --redo takes an
// undo back; --history tells what can be undone.
TEST_F(Journal, UndoAndRedoWalkTheOperations) {
    image = copy("journal-floppy.img", "a.img");
    std::vector<Bytes> states{fixtures::readFile(image)};
    ASSERT_TRUE(mount(image));
    struct Step {
        const char* label;
        uint32_t first;
        uint16_t count;
        uint8_t fill;
    } steps[] = {{"one", 30, 2, 0x01}, {"two", 31, 3, 0x02}, {"three", 0, 1, 0x03}};
    for (const Step& s : steps) {
        hostdrives::beginOperation(s.label);
        const Bytes b = sectors(s.fill, s.count);
        ASSERT_EQ(hostdrives::writeSectors(0, s.first, s.count, b.data()), 0);
        ASSERT_TRUE(hostdrives::endOperation());
        states.push_back(fixtures::readFile(image));
    }
    hostdrives::unmountAll();
    std::string out, err;
    ASSERT_EQ(cli({"--history", image}, &out, &err), 0) << err;
    EXPECT_NE(out.find("can undo       1 sectors  three"), std::string::npos) << out;
    EXPECT_NE(out.find("can undo       3 sectors  two"), std::string::npos) << out;
    // Operation one's sector 31 holds what two wrote.
    EXPECT_NE(out.find("changed        2 sectors  one"), std::string::npos) << out;
    EXPECT_LT(out.find("three"), out.find("two")) << "newest first";

    ASSERT_EQ(cli({"--undo", "--dry-run", image}, &out, &err), 0) << err;
    EXPECT_NE(out.find("would undo of 3 (three): 1 sectors restored (0x0)"), std::string::npos) << out;
    EXPECT_EQ(fixtures::readFile(image), states[3]);
    for (int k = 3; k >= 1; --k) {
        ASSERT_EQ(cli({"--undo", image}, &out, &err), 0) << err;
        EXPECT_EQ(fixtures::readFile(image), states[static_cast<size_t>(k - 1)]) << "after undoing " << k;
    }
    EXPECT_EQ(cli({"--undo", image}, &out, &err), 1);
    EXPECT_NE(err.find("nothing to undo"), std::string::npos);
    ASSERT_EQ(cli({"--history", image}, &out, &err), 0);
    EXPECT_NE(out.find("undone"), std::string::npos) << out;
    EXPECT_NE(out.find("undo of 1"), std::string::npos) << out;
    ASSERT_EQ(cli({"--redo", image}, &out, &err), 0) << err;
    EXPECT_EQ(fixtures::readFile(image), states[1]);
    ASSERT_EQ(cli({"--redo", image}, &out, &err), 0) << err;
    EXPECT_EQ(fixtures::readFile(image), states[2]);
    // --undo=N back to N; --undo=session the rest of the last session.
    ASSERT_EQ(cli({"--redo", image}, &out, &err), 0) << err;
    EXPECT_EQ(fixtures::readFile(image), states[3]);
    ASSERT_EQ(cli({"--undo=2", image}, &out, &err), 0) << err;
    EXPECT_EQ(fixtures::readFile(image), states[1]);
    ASSERT_EQ(cli({"--undo=session", image}, &out, &err), 0) << err;
    EXPECT_EQ(fixtures::readFile(image), states[0]);
}

// A sector changed since torv wrote it stops the undo (named), unless
// --force; a sector the write never reached is left as it is.
TEST_F(Journal, UndoChecksEverySectorFirst) {
    image = copy("journal-floppy.img", "a.img");
    const Bytes before = fixtures::readFile(image);
    ASSERT_TRUE(mount(image));
    hostdrives::beginOperation("three sectors");
    const Bytes b = sectors(0x99, 3);
    ASSERT_EQ(hostdrives::writeSectors(0, 140, 3, b.data()), 0);
    ASSERT_TRUE(hostdrives::endOperation());
    hostdrives::unmountAll();
    // Another tool changes sector 141; sector 142 is put back as it was (a
    // write that never reached the image).
    Bytes changed = fixtures::readFile(image);
    changed[141 * 512 + 5] = 0x42;
    std::memcpy(changed.data() + 142 * 512, before.data() + 142 * 512, 512);
    writeFile(image, changed);
    std::string out, err;
    EXPECT_EQ(cli({"--undo", image}, &out, &err), 1);
    EXPECT_NE(err.find("sector 141 (0x8D) was changed since operation 1 (three sectors)"), std::string::npos)
        << err;
    EXPECT_EQ(fixtures::readFile(image), changed) << "nothing written";
    ASSERT_EQ(cli({"--undo", "--force", image}, &out, &err), 0) << err;
    EXPECT_NE(out.find("2 sectors restored (0x8C-0x8D), 1 held their old bytes, 1 changed since (forced)"),
              std::string::npos)
        << out;
    EXPECT_EQ(fixtures::readFile(image), before);
}

// A journal of another image under this image's name is refused.
TEST_F(Journal, AJournalOfAnotherImageIsRefused) {
    image = copy("journal-floppy.img", "a.img");
    other = copy("journal-floppy.img", "b.img");
    ASSERT_TRUE(mount(other));
    const Bytes b = sectors(0x12);
    ASSERT_EQ(hostdrives::writeSectors(0, 150, 1, b.data()), 0);
    const std::string otherJournal = journalFile();
    hostdrives::unmountAll();
    ASSERT_TRUE(mount(image));
    const std::string ownJournal = journalFile();
    hostdrives::unmountAll();
    writeFile(ownJournal, fixtures::readFile(otherJournal));
    std::string out, err;
    EXPECT_EQ(cli({"--undo", image}, &out, &err), 1);
    EXPECT_NE(err.find("b.img"), std::string::npos) << err;
    EXPECT_EQ(cli({"--history", image}, &out, &err), 1);
    // The editor sets such a journal aside and begins a new one.
    std::string notice;
    ASSERT_TRUE(mount(image, 0, &notice));
    EXPECT_NE(notice.find("belongs to another image"), std::string::npos) << notice;
    EXPECT_EQ(hostdrives::writeSectors(0, 150, 1, b.data()), -1);
    hostdrives::unmountAll();
    hostjournal::Settings s = hostjournal::settings();
    s.setAsideForeign = true;
    hostjournal::configure(s);
    ASSERT_TRUE(mount(image, 0, &notice));
    EXPECT_NE(notice.find("was of another image: kept as " + ownJournal + "."), std::string::npos) << notice;
    EXPECT_EQ(hostdrives::writeSectors(0, 150, 1, b.data()), 0);
    EXPECT_EQ(contents(ownJournal).sessions.size(), 1u);
}

// An image replaced at the same path by one of another size: its old
// journal is set aside for the editor.
TEST_F(Journal, AnImageReplacedAtItsPathGetsANewJournal) {
    hostjournal::Settings s = hostjournal::settings();
    s.setAsideForeign = true;
    hostjournal::configure(s);
    image = copy("journal-floppy.img", "a.img");
    ASSERT_TRUE(mount(image));
    const Bytes b = sectors(0x13);
    ASSERT_EQ(hostdrives::writeSectors(0, 150, 1, b.data()), 0);
    const std::string file = journalFile();
    hostdrives::unmountAll();
    Bytes bigger = fixtures::readFile(image);
    bigger.resize(bigger.size() + 512);
    writeFile(image, bigger);
    std::string notice;
    ASSERT_TRUE(mount(image, 0, &notice));
    EXPECT_NE(notice.find("kept as"), std::string::npos) << notice;
    EXPECT_EQ(hostdrives::writeSectors(0, 151, 1, b.data()), 0);
    EXPECT_TRUE(contents(file).operations.size() == 1 && contents(file).operations[0].writes[0].first == 151);
}

// The command line of the journal.
TEST(JournalOptions, Parse) {
    struct Case {
        std::vector<std::string> args;
        int status;
        cmdline::Action action;
        std::string target;
    } cases[] = {
        {{"--history", "x.img"}, 0, cmdline::Action::kHistory, ""},
        {{"--undo", "x.img"}, 0, cmdline::Action::kUndo, ""},
        {{"--undo=12", "x.img"}, 0, cmdline::Action::kUndo, "12"},
        {{"--undo=session", "--dry-run", "x.img"}, 0, cmdline::Action::kUndo, "session"},
        {{"--redo", "--force", "x.img"}, 0, cmdline::Action::kRedo, ""},
        {{"--undo=0", "x.img"}, 2, cmdline::Action::kUndo, ""},
        {{"--undo=last", "x.img"}, 2, cmdline::Action::kUndo, ""},
        {{"--undo", "x.img", "y.img"}, 2, cmdline::Action::kUndo, ""},
        {{"--undo", "--no-journal", "x.img"}, 2, cmdline::Action::kUndo, ""},
        {{"--dry-run", "x.img"}, 2, cmdline::Action::kEdit, ""},
        {{"--journal-limit", "12Q", "x.img"}, 2, cmdline::Action::kEdit, ""},
    };
    for (const Case& k : cases) {
        cmdline::Options o;
        std::string error;
        SCOPED_TRACE(k.args[0] + " " + k.args[1]);
        EXPECT_EQ(cmdline::parse(k.args, [](const std::string&) { return false; }, o, error), k.status) << error;
        if (k.status == 0) {
            EXPECT_EQ(o.action, k.action);
            EXPECT_EQ(o.undoTarget, k.target);
        }
    }
    cmdline::Options o;
    std::string error;
    ASSERT_EQ(cmdline::parse({"--undo", "d.img@2"}, [](const std::string&) { return false; }, o, error), 0);
    EXPECT_EQ(o.mounts[0].path, "d.img");
    EXPECT_EQ(o.mounts[0].partition, 2);
    ASSERT_EQ(cmdline::parse({"--journal-limit=64M", "--journal-dir", "/j", "--no-journal", "x.img"},
                             [](const std::string&) { return false; }, o, error),
              0);
    EXPECT_EQ(o.journalLimit, 64ull << 20);
    cmdline::Options back;
    ASSERT_TRUE(cmdline::decode(cmdline::encode(o), back)) << "the loader hands the journal settings over";
    EXPECT_EQ(back.journalLimit, 64ull << 20);
    EXPECT_EQ(back.journalDir, "/j");
    EXPECT_TRUE(back.noJournal);
}

TEST(JournalChecks, CrcAndSectorHash) {
    // CRC-32C's check value; in parts as in one; the instruction as the tables.
    EXPECT_EQ(hostjournal::crc32("123456789", 9), 0xE3069283u);
    EXPECT_EQ(hostjournal::crc32Tables("123456789", 9), 0xE3069283u);
    EXPECT_EQ(hostjournal::crc32("56789", 5, hostjournal::crc32("1234", 4)), 0xE3069283u);
    EXPECT_EQ(hostjournal::crc32("", 0), 0u);
    Bytes big(4099);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 37 + 11);
    EXPECT_EQ(hostjournal::crc32(big.data(), big.size()), hostjournal::crc32Tables(big.data(), big.size()));
    // Lengths about the lanes the instruction's loop runs side by side
    // (three of 256 bytes), from the start and carried on from a part.
    Bytes lanes(20000);
    for (size_t i = 0; i < lanes.size(); ++i) lanes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    for (size_t n : {767u, 768u, 769u, 775u, 776u, 1536u, 1543u, 4196u, 20000u}) {
        EXPECT_EQ(hostjournal::crc32(lanes.data(), n), hostjournal::crc32Tables(lanes.data(), n)) << n;
        const uint32_t head = hostjournal::crc32(lanes.data(), 5);
        EXPECT_EQ(hostjournal::crc32(lanes.data() + 5, n - 5, head), hostjournal::crc32Tables(lanes.data(), n))
            << "after 5: " << n;
    }
    // The hashes of many sectors, made side by side, are each sector's own
    // (counts around the four made at once; sectors of 512 and 4096 bytes).
    for (size_t bytes : {512u, 4096u}) {
        for (uint32_t count : {1u, 3u, 4u, 5u, 8u, 9u}) {
            Bytes run(bytes * count);
            for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<unsigned char>(i * 131 + i / bytes);
            std::vector<uint64_t> hashes(count + 1, 0x5A5A);
            hostjournal::sectorHashes(run.data(), count, bytes, hashes.data());
            for (uint32_t k = 0; k < count; ++k)
                EXPECT_EQ(hashes[k], hostjournal::sectorHash(run.data() + k * bytes, bytes))
                    << bytes << " x " << count << ": sector " << k;
            EXPECT_EQ(hashes[count], 0x5A5Au) << "written past the last";
        }
    }
    Bytes s(512, 0);
    const uint64_t zero = hostjournal::sectorHash(s.data(), 512);
    for (size_t at : {0u, 7u, 300u, 511u}) {
        Bytes t = s;
        t[at] = 1;
        EXPECT_NE(hostjournal::sectorHash(t.data(), 512), zero) << at;
    }
}

}  // namespace

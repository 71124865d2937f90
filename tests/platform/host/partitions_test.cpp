// Partition tables with logical drives: the chain of extended boot records
// read from small disks built in memory, and the disks of
// tests/images/mk-logical.sh mounted as drives (checked against mtools).
#include "platform/host/partitions.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "format/bytes.h"
#include "platform/host/drives.h"
#include "platform/host/mount.h"
#include "support/fixtures.h"

namespace {

// A disk of whole sectors in memory; sectors not written read as zeros.
struct Disk {
    // 4096 sectors make 2 MiB. Both read's limit and the size given to readTable come from this
    // value, so a test that needs a longer disk changes only this.
    uint64_t sectors = 4096;
    std::map<uint64_t, std::vector<uint8_t>> written;
    // The first use of a sector creates it with the 55 AA signature, so every record written
    // through entry is valid until a test clears a byte. Later uses return the same sector
    // unchanged.
    std::vector<uint8_t>& at(uint64_t lba) {
        auto& s = written[lba];
        if (s.empty()) {
            s.assign(512, 0);
            s[510] = 0x55;
            s[511] = 0xAA;
        }
        return s;
    }
    void entry(uint64_t lba, int slot, uint8_t type, uint32_t start, uint32_t count) {
        // The table starts at byte 446 with 16 bytes per entry, so slot 3 begins at 494. Type,
        // start and count sit at offsets 4, 8 and 12; the other bytes stay zero.
        uint8_t* e = at(lba).data() + 446 + 16 * slot;
        e[4] = type;
        fatfmt::put32(e + 8, start);
        fatfmt::put32(e + 12, count);
    }
    // The sector reader handed to readTable, with the Disk itself as context. False means past the
    // end; a sector never written succeeds as zeros and therefore has no signature.
    static bool read(void* context, uint64_t lba, uint8_t out[512]) {
        Disk& d = *static_cast<Disk*>(context);
        if (lba >= d.sectors) return false;
        auto it = d.written.find(lba);
        if (it == d.written.end())
            std::memset(out, 0, 512);
        else
            std::memcpy(out, it->second.data(), 512);
        return true;
    }
    hostparts::Table table() {
        // Going through at() gives even an untouched disk a signed sector 0. The reader gets this
        // as its context, so the disk has to outlive the call.
        std::vector<uint8_t> s0 = at(0);
        return hostparts::readTable(s0.data(), sectors * 512, read, this);
    }
};

// "N:TYPE@LBA+COUNT" for every partition, ' ' separated.
std::string describe(const hostparts::Table& t) {
    // Type is printed in hex, the rest in decimal, with byte offsets turned back into sectors:
    // type 0x0E at sector 1401 with 180 sectors as number 7 becomes "7:e@1401+180".
    std::ostringstream out;
    for (const auto& p : t.partitions) {
        if (out.tellp() > 0) out << ' ';
        out << p.number << ':' << std::hex << int(p.type) << std::dec << '@' << p.offset / 512 << '+'
            << p.extent / 512;
    }
    return out.str();
}

// A primary FAT16 at 64, an extended partition at 1000 whose records sit
// at 1000, 1200, 1400 (links counted from 1000, drives from each record).
Disk chainOfThree() {
    // The link 400 in the record at 1200 leads to 1000 + 400 = 1400, not to 1600, while the drive
    // in that record starts at 1200 + 1 = 1201. A reader that mixes up the two bases finds the
    // wrong sectors.
    Disk d;
    d.entry(0, 0, 0x06, 64, 900);
    d.entry(0, 1, 0x05, 1000, 3000);
    d.entry(1000, 0, 0x01, 1, 100);
    d.entry(1000, 1, 0x05, 200, 200);
    d.entry(1200, 0, 0x83, 1, 150);
    d.entry(1200, 1, 0x05, 400, 200);
    d.entry(1400, 0, 0x0E, 1, 180);
    return d;
}

// Primary entries are numbered by slot, 1 to 4. Logical drives count from 5 in chain order, even
// when primary slots are empty.
TEST(PartitionTable, LogicalDrivesInChainOrder) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer; a change
        // that needs outside data would not compile here.
        void (*change)(Disk&);
        const char* partitions;
        const char* problem;  // a piece of the notice, "" for none
    };
    // Each row makes one change to the sound chain. A broken link keeps the drives found before
    // it: the link 5000 means sector 6000, past the 4096 there are, so 5 and 6 stay and 7 is gone.
    // Without a drive in the record at 1200, the drive of the next record moves up to number 6.
    const Case cases[] = {
        {"a chain of three", [](Disk&) {}, "1:6@64+900 2:5@1000+3000 5:1@1001+100 6:83@1201+150 7:e@1401+180", ""},
        {"extended type 0F", [](Disk& d) { d.entry(0, 1, 0x0F, 1000, 3000); },
         "1:6@64+900 2:f@1000+3000 5:1@1001+100 6:83@1201+150 7:e@1401+180", ""},
        {"extended type 85 in slot 4", [](Disk& d) {
             d.entry(0, 1, 0, 0, 0);
             d.entry(0, 3, 0x85, 1000, 3000);
         },
         "1:6@64+900 4:85@1000+3000 5:1@1001+100 6:83@1201+150 7:e@1401+180", ""},
        {"a record without a drive is no number", [](Disk& d) { d.entry(1200, 0, 0, 0, 0); },
         "1:6@64+900 2:5@1000+3000 5:1@1001+100 6:e@1401+180", ""},
        {"a link of 0 loops to the first record", [](Disk& d) { d.entry(1400, 1, 0x05, 0, 200); },
         "1:6@64+900 2:5@1000+3000 5:1@1001+100 6:83@1201+150 7:e@1401+180",
         "extended boot record 4 at sector 1000 (0x3E8) was met before"},
        {"a record linking to itself", [](Disk& d) { d.entry(1200, 1, 0x05, 200, 200); },
         "1:6@64+900 2:5@1000+3000 5:1@1001+100 6:83@1201+150", "extended boot record 3 at sector 1200"},
        {"a link past the end of the disk", [](Disk& d) { d.entry(1200, 1, 0x05, 5000, 200); },
         "1:6@64+900 2:5@1000+3000 5:1@1001+100 6:83@1201+150",
         "extended boot record 3 at sector 6000 (0x1770) lies past the end of the disk"},
        {"a record without its signature", [](Disk& d) { d.at(1400)[510] = 0; },
         "1:6@64+900 2:5@1000+3000 5:1@1001+100 6:83@1201+150", "at sector 1400 (0x578) has no 55 AA signature"},
        {"no extended partition", [](Disk& d) { d.entry(0, 1, 0, 0, 0); }, "1:6@64+900", ""},
    };
    for (const Case& c : cases) {
        // A fresh disk for every row, so no change carries over to the next.
        Disk d = chainOfThree();
        c.change(d);
        hostparts::Table t = d.table();
        EXPECT_TRUE(t.mbr) << c.what;
        EXPECT_EQ(describe(t), c.partitions) << c.what;
        // A sound chain must leave the notice exactly empty; for a broken one a distinctive piece
        // of the text is enough.
        if (*c.problem)
            EXPECT_NE(t.chainProblem.find(c.problem), std::string::npos) << c.what << ": " << t.chainProblem;
        else
            EXPECT_EQ(t.chainProblem, "") << c.what;
    }
}

TEST(PartitionTable, ChainsLongerThanTheLimitStopThere) {
    Disk d;
    // The records run to sector 1470 and the extended partition to 90100, so the disk is made
    // large enough that the end of the disk cannot be what stops the chain.
    d.sectors = 100000;
    d.entry(0, 0, 0x05, 100, 90000);
    // Ten records more than the limit: 138 with the limit of 128.
    const int records = hostparts::kMaxChainLinks + 10;
    for (int i = 0; i < records; ++i) {
        const uint64_t lba = 100 + 10 * static_cast<uint64_t>(i);
        d.entry(lba, 0, 0x01, 1, 8);
        // Links count from the extended partition at 100: record 0 links by 10 to sector 110,
        // record 1 by 20 to 120. The last record has no link, so the chain itself is sound and
        // only the limit can cut it.
        if (i + 1 < records) d.entry(lba, 1, 0x05, static_cast<uint32_t>(10 * (i + 1)), 10);
    }
    hostparts::Table t = d.table();
    // The extended partition plus one drive for each of the 128 records read makes 129 entries;
    // the last drive is number 4 + 128 = 132.
    ASSERT_EQ(t.partitions.size(), 1u + hostparts::kMaxChainLinks);
    EXPECT_EQ(t.partitions.back().number, 4 + hostparts::kMaxChainLinks);
    // The blank after 129 keeps a longer number such as 1290 from matching.
    EXPECT_NE(t.chainProblem.find("extended boot record 129 "), std::string::npos) << t.chainProblem;
    EXPECT_NE(t.chainProblem.find("128-link limit"), std::string::npos) << t.chainProblem;
    // The list starts at 5 although the table also holds the extended partition as number 1: that
    // one is left out, as it is no volume to mount.
    EXPECT_EQ(hostparts::listNumbers(t).substr(0, 9), "5, 6, 7, ");
}

TEST(PartitionTable, NoSignatureNoTable) {
    Disk d = chainOfThree();
    // Only one signature byte is spoilt and the entries stay intact, so the test shows that they
    // are not used without the signature.
    d.at(0)[511] = 0;
    hostparts::Table t = d.table();
    EXPECT_FALSE(t.mbr);
    EXPECT_TRUE(t.partitions.empty());
    EXPECT_EQ(hostparts::listNumbers(t), "");
}

// ---- The images of mk-logical.sh ----

struct LogicalDrives : testing::Test {
    void SetUp() override { hostdrives::unmountAll(); }
    void TearDown() override { hostdrives::unmountAll(); }
    // The FAT volumes of logical.img: partition number to byte offset.
    static std::vector<std::pair<int, uint64_t>> offsets() {
        // The file holds pairs of partition number and byte offset, read until something is not a
        // number. The tests check for four pairs, which also catches a missing or cut file.
        std::vector<std::pair<int, uint64_t>> out;
        const std::vector<unsigned char> text = fixtures::readFile(fixtures::testImage("logical.offsets"));
        std::istringstream in(std::string(text.begin(), text.end()));
        int n;
        uint64_t off;
        while (in >> n >> off) out.push_back({n, off});
        return out;
    }
    // The volume label and serial mtools reads at that offset, as torv's
    // drive shows them in its boot sector.
    static std::string mtoolsLabel(const std::string& img, uint64_t offset) {
        // The "@@" suffix makes mtools start at that byte of the image. sed keeps what follows "
        // is ", the label and the serial on a line each; the result is empty when mdir reads
        // nothing.
        std::string out;
        fixtures::run("mdir -i '" + img + "@@" + std::to_string(offset) + "' :: 2>/dev/null | sed -n 's/.* is //p'",
                      &out);
        return out;
    }
    static std::string driveLabel(int drive) {
        uint8_t s[512] = {};
        // A failed read gives "", the same as a failed mdir, so the expected text has to be
        // non-empty for a comparison to mean anything.
        if (hostdrives::readSectors(drive, 0, 1, s) != 0) return "";
        char serial[16];
        // The serial is a little-endian 32-bit value at byte 39, shown as two halves: bytes 78 56
        // 34 12 give "1234-5678". The 11-byte label follows at 43, and the line ends match mdir's
        // output.
        std::snprintf(serial, sizeof serial, "%04X-%04X", fatfmt::le32(s + 39) >> 16, fatfmt::le32(s + 39) & 0xFFFF);
        return std::string(reinterpret_cast<const char*>(s + 43), 11) + "\n" + serial + "\n";
    }
    // Mounts the way the command line does, always read-only so the shared images stay unchanged.
    // Partition 0 takes every FAT volume, letter 0 the next free letters; the result is 0 on
    // success.
    static int mountAll(const std::string& path, int partition, std::string& error,
                        std::vector<std::string>& notices, char letter = 0) {
        cmdline::Options o;
        cmdline::Mount m;
        m.path = path;
        m.partition = partition;
        m.letter = letter;
        o.mounts.push_back(m);
        o.readOnly = true;
        return hostmount::mountAll(o, error, notices);
    }
};

TEST_F(LogicalDrives, EveryFatVolumeOnTheNextLetterAsMtoolsSeesIt) {
    REQUIRE_TEST_IMAGE(img, "logical.img");
    auto volumes = offsets();
    ASSERT_EQ(volumes.size(), 4u);  // 1, 5, 6 and 8: 7 is no FAT volume
    std::string error;
    std::vector<std::string> notices;
    ASSERT_EQ(mountAll(img, 0, error, notices), 0) << error;
    EXPECT_TRUE(notices.empty());
    // Letters follow the order of the partitions without gaps: 1, 5, 6 and 8 become A to D, as 7
    // uses up no letter.
    for (size_t i = 0; i < volumes.size(); ++i) {
        const int letter = static_cast<int>(i);
        std::string want = mtoolsLabel(img, volumes[i].second);
        ASSERT_FALSE(want.empty()) << "mdir read nothing at partition " << volumes[i].first;
        EXPECT_EQ(driveLabel(letter), want) << "drive " << char('A' + letter);
        uint8_t dpb[plat::kDpbSize];
        EXPECT_TRUE(hostdrives::getDpb(letter, dpb)) << char('A' + letter);
    }
    // Drive 4 is E: a fifth volume here would mean that partition 7 was mounted after all.
    EXPECT_FALSE(hostdrives::isMounted(4));

    // Each by its number, on the letter asked for.
    for (const auto& [number, offset] : volumes) {
        // Nothing is unmounted between the rounds. The check that A is free shows that each call
        // replaces the mounts of the one before.
        ASSERT_EQ(mountAll(img, number, error, notices, 'K'), 0) << number << ": " << error;
        EXPECT_EQ(driveLabel('K' - 'A'), mtoolsLabel(img, offset)) << number;
        EXPECT_FALSE(hostdrives::isMounted(0));
    }
}

TEST_F(LogicalDrives, AMissingNumberListsThePartitionsThere) {
    REQUIRE_TEST_IMAGE(img, "logical.img");
    // 2 and 3 are primary numbers missing from the list, 9 is just past the last drive and 40 far
    // beyond it. Partition 7 is listed, as it exists even though it is no FAT volume.
    for (int number : {2, 3, 9, 40}) {
        std::string error;
        std::vector<std::string> notices;
        EXPECT_EQ(mountAll(img, number, error, notices, 'D'), 2) << number;
        EXPECT_NE(error.find(img + " has partitions 1, 5, 6, 7, 8"), std::string::npos) << error;
        EXPECT_NE(error.find("no partition " + std::to_string(number)), std::string::npos) << error;
        // Drive 3 is D, the letter asked for: a refused mount must not leave it occupied.
        EXPECT_FALSE(hostdrives::isMounted(3));
    }
}

TEST_F(LogicalDrives, ABrokenChainKeepsWhatCameBefore) {
    struct Case {
        const char* image;
        const char* problem;
    };
    const Case cases[] = {
        {"logical-loop.img", "extended boot record 3 at sector 10240 (0x2800) was met before (the chain loops)"},
        {"logical-past.img", "lies past the end of the disk"},
    };
    REQUIRE_TEST_IMAGE(good, "logical.img");
    // The offsets and labels come from the sound image, so the broken images must keep partitions
    // 1, 5 and 6 just as they are there.
    auto volumes = offsets();
    ASSERT_EQ(volumes.size(), 4u);
    for (const Case& c : cases) {
        REQUIRE_TEST_IMAGE(img, c.image);
        std::string error;
        std::vector<std::string> notices;
        // A broken chain is no error: the call still returns 0, and the problem arrives as a
        // single notice.
        ASSERT_EQ(mountAll(img, 0, error, notices), 0) << c.image << ": " << error;
        ASSERT_EQ(notices.size(), 1u) << c.image;
        // rfind with position 0 tests only the start of the text: the notice has to open with the
        // image's path.
        EXPECT_EQ(notices[0].rfind(img + ": ", 0), 0u) << notices[0];
        EXPECT_NE(notices[0].find(c.problem), std::string::npos) << notices[0];
        // 1, 5 and 6 came before the broken link; 8 is left out.
        for (int letter = 0; letter < 3; ++letter)
            EXPECT_EQ(driveLabel(letter), mtoolsLabel(good, volumes[static_cast<size_t>(letter)].second))
                << c.image << " " << char('A' + letter);
        // Drive 3 is D, where partition 8 would be if the reader had got past the broken link.
        EXPECT_FALSE(hostdrives::isMounted(3)) << c.image;
    }
}

}  // namespace

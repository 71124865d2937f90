/*
 * Checks the menu's side of its link with the loader on a fake platform, where the loaderArea
 * vector plays the parent program's memory. runCommand leaves a command tail and a flag there and
 * ends the program; saveReturnState fills the state block that the area itself points to, and
 * after a restart isFreshStart and loadReturnState read flag and block back. The tests look at the
 * raw bytes, because the loader shares this layout. Each case has its own FakeScope, so nothing
 * carries over.
 */
#include "shell/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fake.h"

namespace {

// A loader area as the loader lays it out: signature, a state block of the
// given size right after the fixed fields, and the loader's own path.
std::vector<uint8_t> loaderArea(uint16_t stateSize = 265, uint8_t startFlag = 0,
                                const char* ownPath = "C:\\TORV\\TORV.COM") {
    const uint16_t stateOffset = 0x200;
    // The area ends exactly where the state block does. The 0xEE filling makes a byte that was
    // never written stand out from a zero, so a missing terminator in a stored path shows up.
    std::vector<uint8_t> a(stateOffset + stateSize, 0xEE);
    std::memcpy(a.data() + shell::link::kSignature, "TORV.COM", 8);
    // Offset and size are words with the low byte first: 0x200 is stored as 00 02, and 265, which
    // is 0x109, as 09 01.
    a[0x180] = stateOffset & 0xFF;
    a[0x181] = stateOffset >> 8;
    a[0x182] = stateSize & 0xFF;
    a[0x183] = stateSize >> 8;
    a[0x184] = startFlag;
    std::memset(a.data() + 0x1BB, 0, 65);
    std::memcpy(a.data() + 0x1BB, ownPath, std::strlen(ownPath));
    return a;
}

std::string tailOf(const std::vector<uint8_t>& a) {
    // The length byte at 0x80 does not count the carriage return, so one more character is read:
    // for "/CQAPU A:" it holds 9 and the tail has 10.
    return std::string(reinterpret_cast<const char*>(a.data()) + 0x81, a[0x80] + 1);
}

TEST(LoaderLink, FindsTheLoaderOnlyByItsEightSignatureBytesFromDos3) {
    struct Case {
        const char* what;
        int dos;
        const char* signature;  // written at 0x160, 8 bytes
        const char* after;      // written at 0x168
        bool found;
    };
    const Case cases[] = {
        {"loader, DOS 5", 5, "TORV.COM", "", true},
        {"loader, DOS 3", 3, "TORV.COM", "", true},
        {"anything may follow the signature", 5, "TORV.COM", "XYZ!", true},
        {"DOS 2 never looks for it", 2, "TORV.COM", "", false},
        {"the command interpreter's memory", 5, "COMMAND.", "", false},
        {"one byte differs", 5, "TORV.COX", "", false},
        {"lower case is another text", 5, "torv.com", "", false},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.dosVersion = c.dos;
        f.loaderArea = loaderArea();
        std::memcpy(f.loaderArea.data() + 0x160, c.signature, 8);
        std::memcpy(f.loaderArea.data() + 0x168, c.after, std::strlen(c.after));
        EXPECT_EQ(shell::findLoader() != nullptr, c.found) << c.what;
        EXPECT_EQ(shell::isFreshStart(), true) << c.what;  // flag 0, or no loader
    }
}

TEST(LoaderLink, NoParentAreaMeansNoLoader) {
    plat::FakeScope scope;
    EXPECT_EQ(shell::findLoader(), nullptr);
    EXPECT_TRUE(shell::isFreshStart());
    char path[65] = "untouched";
    EXPECT_FALSE(shell::loaderPath(path));
    EXPECT_STREQ(path, "untouched");
    // Values that a successful load would replace. After a failed one resume, drive and buf must
    // still hold them, so a caller can rely on what it set beforehand.
    uint8_t resume = 7, pause = 7;
    uint16_t drive = 7;
    fatfmt::Cluster dir = 7, link = 7;
    char buf[256] = "untouched";
    EXPECT_FALSE(shell::loadReturnState(resume, pause, drive, dir, link, buf));
    EXPECT_EQ(resume, 7);
    EXPECT_EQ(drive, 7);
    EXPECT_STREQ(buf, "untouched");
    shell::saveReturnState(1, 1, 1, 1, 1, "\\X");  // nothing to write to; must not crash
}

TEST(LoaderLink, StartFlagTellsARestart) {
    for (uint8_t flag : {1, 2, 0xFF}) {
        plat::FakeScope scope;
        scope.fake.loaderArea = loaderArea(265, flag);
        EXPECT_FALSE(shell::isFreshStart()) << int(flag);
    }
}

TEST(LoaderLink, CommandTailAndStartFlagWrittenThenTheProgramEnds) {
    struct Case {
        const char* command;
        uint8_t length;
        std::string tail;  // the text at 0x81, carriage return included
    };
    // The length counts the "/C" but not the carriage return: 2 + 7 = 9 for "QAPU A:", 2 + 10 = 12
    // for "echo hello". An empty command gets no "/C" at all, which leaves length 0 and a lone
    // carriage return.
    const Case cases[] = {
        {"QAPU A:", 9, "/CQAPU A:\r"},
        {"", 0, "\r"},
        {"echo hello", 12, "/Cecho hello\r"},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.loaderArea = loaderArea();
        // The fake turns the end of the program into a FakeExit exception, so the area can still
        // be examined afterwards. Coming back from the call is the failure here.
        try {
            shell::runCommand(c.command);
            ADD_FAILURE() << "runCommand returned with the loader present: " << c.command;
        } catch (const plat::FakeExit& e) {
            EXPECT_EQ(e.status, 0);
        }
        EXPECT_EQ(f.loaderArea[0x80], c.length) << c.command;
        EXPECT_EQ(tailOf(f.loaderArea), c.tail) << c.command;
        EXPECT_EQ(f.loaderArea[0x184], 2) << c.command;
        EXPECT_TRUE(f.interpreterRuns.empty());
    }
}

TEST(LoaderLink, WithoutLoaderTheInterpreterRunsAndTheCallReturns) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    shell::runCommand("QAPU A:");
    shell::runCommand("");
    f.interpreterResult = -1;  // the interpreter cannot start: returns quietly
    shell::runCommand("dir");
    // The start that failed is recorded as well, hence 3. ASSERT stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(f.interpreterRuns.size(), 3u);
    EXPECT_EQ(f.interpreterRuns[0], "/C QAPU A:");
    EXPECT_EQ(f.interpreterRuns[1], "");
    EXPECT_EQ(f.interpreterRuns[2], "/C dir");
    EXPECT_TRUE(f.out.empty());
    EXPECT_TRUE(f.err.empty());
}

TEST(LoaderLink, DosTwoRunsCommandsItselfEvenUnderTheLoader) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.dosVersion = 2;
    f.loaderArea = loaderArea();
    shell::runCommand("QAPU A:");
    ASSERT_EQ(f.interpreterRuns.size(), 1u);
    // The flag stays 0: the command has already run, and a 2 here would hand it to the loader a
    // second time.
    EXPECT_EQ(f.loaderArea[0x184], 0);
}

// The round trip and the block's layout. The block keeps the clusters in
// 16-bit words: a cluster above them is stored as its low 16 bits, and the
// bytes around it are unchanged.
TEST(LoaderLink, ReturnStateRoundTripAndLayout) {
    struct Case {
        uint8_t resume, pause;
        uint16_t drive;
        fatfmt::Cluster dir, link;
        const char* path;
        std::vector<uint8_t> stored;
        fatfmt::Cluster dirBack, linkBack;
    };
    // The bytes are resume, pause, then drive, dir and link as words with the low byte first, then
    // the path from offset 8 with its zero. A dir of 0x1BEEF is stored as EF BE and comes back as
    // 0xBEEF.
    const Case cases[] = {
        {1, 1, 0x0102, 0xBEEF, 0x1234, "\\DOS\\*.*",
         {1, 1, 0x02, 0x01, 0xEF, 0xBE, 0x34, 0x12, '\\', 'D', 'O', 'S', '\\', '*', '.', '*', 0}, 0xBEEF, 0x1234},
        {0, 1, 2, 0x1BEEF, 0xA1234, "\\X", {0, 1, 0x02, 0x00, 0xEF, 0xBE, 0x34, 0x12, '\\', 'X', 0}, 0xBEEF, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.loaderArea = loaderArea(265);
        shell::saveReturnState(c.resume, c.pause, c.drive, c.dir, c.link, c.path);
        const uint8_t* s = f.loaderArea.data() + 0x200;
        EXPECT_EQ(std::memcmp(s, c.stored.data(), c.stored.size()), 0);

        uint8_t resume = 9, pause = 9;
        uint16_t drive = 9;
        // All bits set, so the load has to write the full width: filling in only the low word
        // would leave 0xFFFFBEEF instead of 0xBEEF.
        fatfmt::Cluster dir = 0xFFFFFFFF, link = 0xFFFFFFFF;
        char path[256] = {};
        ASSERT_TRUE(shell::loadReturnState(resume, pause, drive, dir, link, path));
        EXPECT_EQ(resume, c.resume);
        EXPECT_EQ(pause, c.pause);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(dir, c.dirBack);
        EXPECT_EQ(link, c.linkBack);
        EXPECT_STREQ(path, c.path);
    }
}

TEST(LoaderLink, PathIsCutToTheStateBlock) {
    struct Case {
        uint16_t blockSize;
        const char* path;
        const char* stored;
    };
    // The fixed fields take 8 bytes and the zero one, so a block of 16 holds 7 characters and a
    // block of 9 none.
    const Case cases[] = {
        {16, "\\ABCDEFGHIJ\\*.*", "\\ABCDEF"},  // 7 characters and the zero
        {16, "\\ABCDEF", "\\ABCDEF"},
        {9, "\\*.*", ""},                        // room for the zero only
        {265, "", ""},
    };
    for (const auto& c : cases) {
        plat::FakeScope scope;
        auto& f = scope.fake;
        f.loaderArea = loaderArea(c.blockSize);
        const size_t end = 0x200 + c.blockSize;
        f.loaderArea.resize(end + 4, 0xEE);  // a guard after the block
        shell::saveReturnState(0, 0, 0, 0, 0, c.path);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.loaderArea.data()) + 0x208), c.stored) << c.blockSize;
        for (size_t i = end; i < end + 4; ++i) EXPECT_EQ(f.loaderArea[i], 0xEE) << "overran the block " << c.blockSize;

        // A block whose path has no zero reads back under the same limit.
        std::memset(f.loaderArea.data() + 0x208, 'X', c.blockSize - 8);
        uint8_t r, p;
        uint16_t d;
        fatfmt::Cluster dc, cl;
        char buf[300];
        ASSERT_TRUE(shell::loadReturnState(r, p, d, dc, cl, buf, sizeof buf));
        // The limit is the block and not buf, which is larger than any path here: a block of 265
        // gives 256 characters, one of 9 an empty string.
        EXPECT_EQ(std::strlen(buf), c.blockSize - 9u) << c.blockSize;
    }
}

TEST(LoaderLink, LoadedPathNeverOverrunsTheCallersBuffer) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    // A block of 600 has room for 591 characters, so all 590 are stored and the 256 bytes of buf
    // are what cuts the path on loading.
    f.loaderArea = loaderArea(600);
    std::string longPath(590, 'P');
    shell::saveReturnState(0, 0, 0, 0, 0, longPath.c_str());
    uint8_t r, p;
    uint16_t d;
    fatfmt::Cluster dc, cl;
    char buf[256];
    ASSERT_TRUE(shell::loadReturnState(r, p, d, dc, cl, buf, sizeof buf));
    EXPECT_EQ(std::strlen(buf), 255u);
}

TEST(LoaderLink, StateBlockOutsideTheAreaIsNotTouched) {
    plat::FakeScope scope;
    auto& f = scope.fake;
    f.loaderArea = loaderArea(16);
    f.loaderArea[0x180] = 0xF8;  // offset 0x1F8 + 16 bytes does not fit 0x210 - 8
    f.loaderArea[0x181] = 0x01;
    // The block now starts inside the area, at 0x1F8, but would end at 0x208, past the new end at
    // 0x200. A test of the offset alone would let it through.
    f.loaderArea.resize(0x200);
    auto before = f.loaderArea;
    shell::saveReturnState(1, 1, 1, 1, 1, "\\*.*");
    EXPECT_EQ(f.loaderArea, before);
    uint8_t r, p;
    uint16_t d;
    fatfmt::Cluster dc, cl;
    char buf[256];
    EXPECT_FALSE(shell::loadReturnState(r, p, d, dc, cl, buf));
}

TEST(LoaderLink, LoaderPathUpToItsZeroOrSixtyFourCharacters) {
    {
        plat::FakeScope scope;
        scope.fake.loaderArea = loaderArea(265, 0, "/usr/local/bin/torv");
        char buf[65];
        ASSERT_TRUE(shell::loaderPath(buf));
        EXPECT_STREQ(buf, "/usr/local/bin/torv");
    }
    {
        plat::FakeScope scope;
        auto a = loaderArea();
        // 70 bytes from 0x1BB run over the field's zero and into the first byte of the state block
        // at 0x200, so only the limit of 64 can end the copy.
        std::memset(a.data() + 0x1BB, 'Q', 70);  // no zero within 64 bytes
        scope.fake.loaderArea = a;
        char buf[65];
        ASSERT_TRUE(shell::loaderPath(buf));
        EXPECT_EQ(std::string(buf), std::string(64, 'Q'));
    }
}

}  // namespace

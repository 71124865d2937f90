// The out-of-memory report the editors show for the disk layer's failed
// directory operations: which failure gives which text, and where it stands.
#include "screen/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "disk/directory.h"
#include "platform/fake.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

// Takes disk results through noMemoryTag to the box that reportNoMemory draws on a fake screen.
// The report waits for a key and then removes its box, so its picture has to be caught during the
// wait: snapAndAnswer, installed as the onEmpty hook, copies the cells into shownAtWait and then
// pushes the key that lets the report return. The test reads that copy with textAt, and has to
// empty shownAtWait before each report. A second test covers the results that give no tag.
std::vector<uint16_t> shownAtWait;
bool snapAndAnswer(plat::FakePlatform& f) {
    // A filled snapshot means a second key was asked for; none is pushed, and the first picture
    // stays as it was.
    if (!shownAtWait.empty()) return false;
    shownAtWait = f.screen;
    f.pushKey(0x1C0D);
    return true;
}

std::string textAt(const std::vector<uint16_t>& cells, int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(cells.at(static_cast<size_t>(y) * 80 + x + i) & 0xFF);
    return s;
}

TEST(NoMemoryReport, EachFailedAllocationShowsItsTextAt23And14) {
    struct Case {
        const char* name;
        const char* tag;  // from the disk layer
        std::string text;
    };
    const Case cases[] = {
        {"owner search, image", disk::noMemoryTag(disk::OwnerResult{-1, disk::DirFailure::noImageMemory}),
         SJS("メモリー不足です。 dir")},
        {"owner search, queue", disk::noMemoryTag(disk::OwnerResult{-1, disk::DirFailure::noQueueMemory}),
         SJS("メモリー不足です。next")},
        {"root entry, image", disk::noMemoryTag(disk::RootEntryResult{-1, disk::DirFailure::noImageMemory}),
         SJS("メモリー不足です。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.tag, nullptr);
        plat::FakeScope scope;
        auto& f = scope.fake;
        ASSERT_EQ(screen::startScreen(), screen::StartResult::ok);
        const std::vector<uint16_t> before = f.screen;
        shownAtWait.clear();
        f.onEmpty = snapAndAnswer;
        screen::reportNoMemory(c.tag);
        ASSERT_FALSE(shownAtWait.empty()) << "the report waits for a key";
        EXPECT_EQ(textAt(shownAtWait, 24, 15, static_cast<int>(c.text.size())), c.text);
        // The blank shows that the text ends here. The root entry text is 18 bytes, so column 24 +
        // 18 = 42 must be blank, where the queue text has the "n" of "next".
        EXPECT_EQ(textAt(shownAtWait, 24 + static_cast<int>(c.text.size()), 15, 1), " ");
        EXPECT_EQ(shownAtWait.at(14 * 80 + 23) >> 8, screen::colBoxMessage);
        EXPECT_EQ(f.screen, before) << "the box restores what it covered";
    }
}

TEST(NoMemoryReport, OtherResultsHaveNoTag) {
    using disk::DirFailure;
    for (DirFailure f : {DirFailure::none, DirFailure::unreadable, DirFailure::full, DirFailure::writeFailed}) {
        EXPECT_EQ(disk::noMemoryTag(disk::OwnerResult{-1, f}), nullptr);
        EXPECT_EQ(disk::noMemoryTag(disk::RootEntryResult{-1, f}), nullptr);
    }
    // The std::string on the right makes this compare characters, not pointers.
    EXPECT_EQ(disk::noMemoryTag(disk::OwnerResult{-1, DirFailure::noQueueMemory}), std::string("next"));
    EXPECT_EQ(disk::noMemoryTag(disk::RootEntryResult{-1, DirFailure::noQueueMemory}), nullptr);
}

}  // namespace

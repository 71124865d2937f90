// Chain trace and chain building: the trace panel and its colours, "LOOP",
// a chain built with Enter, Shift+Enter, Backspace and F3, taken back with
// Esc, lengthened from a chain's last cluster, and the refusals.
#include <string>
#include <vector>

#include "fat/fat_rig.h"

using fatrig::Rig;
namespace key = fatrig::key;

namespace {

// The cell column of cluster k in the 12-bit hexadecimal layout.
int col12(uint16_t k) { return 9 + 5 * (k % 8); }
// Eight clusters make a row, the first grid row is 6, and topRow is how far the grid is scrolled.
// Cluster 20 is in column 9 + 5 * 4 = 29 and, unscrolled, in row 6 + 2 = 8.
int row(const Rig& r, uint16_t k) { return 6 + k / 8 - r.st.topRow; }

// Right-aligns a value in the panel's six columns, "5" after five blanks. v may have six
// characters at most: the subtraction is unsigned, and a longer text would ask for a string of
// enormous length.
std::string field(const char* v) {
    std::string s(6 - std::strlen(v), ' ');
    return s + v;
}

}  // namespace

TEST(FatEdTrace, PanelAndColours) {
    struct Case {
        const char* name;
        uint16_t cursor;
        const char *current, *first, *last, *count;
        std::vector<uint16_t> coloured;
    };
    // A free cluster counts 0 yet shows itself as first and last. From 6 the trace has to find 5,
    // though the entry of 6 names only 9. A loop has no first or last cluster, so its case leaves
    // both empty and the test does not compare them.
    const Case cases[] = {
        {"free cluster", 3, "3", "3", "3", "0", {}},
        {"middle of 5 -> 6 -> 9", 6, "6", "5", "9", "3", {5, 6, 9}},
        {"two-cluster loop", 10, "a", "", "", "LOOP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.chain({5, 6, 9});
        r.fat.entry[10] = 20;
        r.fat.entry[20] = 10;
        r.run(2);
        // This moves the cursor at once, while keys wait for resume, so F2 is worked off with the
        // cursor already in place.
        fat::bringIntoView(r.st, c.cursor);
        r.key(key::f(2));
        r.resume();
        EXPECT_EQ(r.st.activity, fat::Activity::Trace);
        EXPECT_EQ(r.at(58, 11, 14), SJS("ＴＲＡＣＥ情報"));
        EXPECT_EQ(r.attr(58, 11), screen::colFatTrace);
        EXPECT_EQ(r.at(56, 12, 14), SJS("現在のｸﾗｽﾀ  　"));
        EXPECT_EQ(r.at(56, 13, 14), SJS("先頭のｸﾗｽﾀ    "));
        EXPECT_EQ(r.at(56, 14, 14), SJS("最後のｸﾗｽﾀ  　"));
        EXPECT_EQ(r.at(56, 15, 14), SJS("総ｸﾗｽﾀ数      "));
        EXPECT_EQ(r.at(72, 12, 6), field(c.current));
        EXPECT_EQ(r.attr(77, 12), screen::colNormal);
        if (std::string(c.count) == "LOOP") {
            EXPECT_EQ(r.at(72, 15, 6), "LOOP  ");
        } else {
            EXPECT_EQ(r.at(72, 13, 6), field(c.first));
            EXPECT_EQ(r.at(72, 14, 6), field(c.last));
            EXPECT_EQ(r.at(72, 15, 6), field(c.count));
        }
        for (uint16_t k = 2; k <= 21; ++k) {
            if (k == c.cursor) continue;
            bool in = std::find(c.coloured.begin(), c.coloured.end(), k) != c.coloured.end();
            // The loop's case lists no coloured clusters; they are taken from the trace's own
            // buffer, where an end mark in the first slot means that it is empty.
            if (c.count == std::string("LOOP")) in = r.st.chain[0] != r.st.endMark && fat::inChainBuffer(r.st, k);
            EXPECT_EQ(r.attr(col12(k), row(r, k)), in ? screen::colFatTrace : screen::colNormal) << k;
        }
        EXPECT_EQ(r.attr(col12(c.cursor), row(r, c.cursor)), screen::colFatTraceCursor);
        // F2 again: back to Plain, the panel blanked, nothing coloured.
        r.key(key::f(2));
        r.resume();
        EXPECT_EQ(r.st.activity, fat::Activity::Plain);
        EXPECT_EQ(r.at(56, 11, 22), std::string(22, ' '));
        EXPECT_EQ(r.at(56, 15, 22), std::string(22, ' '));
        EXPECT_EQ(r.attr(col12(5), row(r, 5)), screen::colNormal);
        EXPECT_EQ(r.st.chain[0], r.st.endMark);
    }
}

TEST(FatEdTrace, FollowsTheCursorAndSwitchesToEditMode) {
    Rig r;
    r.chain({5, 6, 9});
    r.chain({12, 13});
    r.run(0);  // view mode
    r.key(key::f(2));
    r.resume();
    EXPECT_EQ(r.st.viewMode, fat::ViewMode::Edit);
    EXPECT_EQ(fat::cursorCluster(r.st), 0);
    EXPECT_EQ(r.at(48, 4, 4), "EDIT");
    // The jump passes no key through the editor, so a step away and back is what makes it trace
    // the chain at 13. That chain is 12 -> 13: head 12, count 2.
    fat::bringIntoView(r.st, 13);
    r.key(key::right);  // 14, free
    r.key(key::left);   // 13 again: traced anew
    r.resume();
    EXPECT_EQ(r.st.traceHead, 12);
    EXPECT_EQ(r.at(72, 15, 6), field("2"));
    EXPECT_EQ(r.attr(col12(12), row(r, 12)), screen::colFatTrace);
    EXPECT_EQ(r.attr(col12(5), row(r, 5)), screen::colNormal);
    // Enter in Trace edits the entry under the cursor.
    r.typeEntry("FFF");
    r.resume();
    EXPECT_EQ(r.fat.entry[13], 0xFFF);
    EXPECT_TRUE(r.st.fatEdited);
}

TEST(FatEdChain, BuildingTheExampleChain) {
    Rig r(fatrig::withHighest(0x40));
    r.fat.entry[0x23] = 0xFFF;  // in use
    r.run(0x20);
    r.key(key::f(3));  // a new chain on free 0x20
    r.resume();
    EXPECT_EQ(r.st.activity, fat::Activity::Chain);
    EXPECT_EQ(r.at(58, 11, 14), SJS("ＣＨＡＩＮ情報"));
    EXPECT_EQ(r.attr(58, 11), screen::colFatChain);
    EXPECT_EQ(r.at(56, 12, 14), SJS("先頭のｸﾗｽﾀ    "));
    EXPECT_EQ(r.at(56, 13, 14), SJS("現在のｸﾗｽﾀ  　"));
    EXPECT_EQ(r.at(56, 14, 14), SJS("総ｸﾗｽﾀ数      "));
    EXPECT_EQ(r.at(56, 15, 22), "<RET><S+RET>CHAIN     ");
    EXPECT_EQ(r.at(56, 16, 22), "<BS>UNDO  <F3>END     ");
    EXPECT_EQ(r.at(56, 17, 22), "<ESC>CANCEL           ");
    EXPECT_EQ(r.at(72, 14, 6), field("1"));
    r.key(key::right);
    r.key(key::enter);  // 0x21
    // Four steps pass over 0x22 to 0x24 without adding them. Shift+Enter then takes those that are
    // free and leaves out 0x23, so the count is 1 + 1 + 3 = 5.
    r.key(key::right);
    r.key(key::right);
    r.key(key::right);
    r.key(key::right);
    r.key(key::enter, key::shift);  // Shift+Enter on 0x25: 0x22, 0x24, 0x25
    r.resume();
    EXPECT_EQ(r.at(72, 12, 6), field("20"));
    EXPECT_EQ(r.at(72, 13, 6), field("25"));
    EXPECT_EQ(r.at(72, 14, 6), field("5"));
    // Links go into the table in memory as clusters are added, but the edited flag waits for the
    // F3 that ends the chain. Until then the last cluster's entry stays 0, with no end mark.
    EXPECT_FALSE(r.st.fatEdited);
    EXPECT_EQ(r.fat.entry[0x20], 0x21);
    EXPECT_EQ(r.fat.entry[0x21], 0x22);
    EXPECT_EQ(r.fat.entry[0x22], 0x24);
    EXPECT_EQ(r.fat.entry[0x24], 0x25);
    EXPECT_EQ(r.fat.entry[0x25], 0);  // the open end
    EXPECT_EQ(r.fat.entry[0x23], 0xFFF);
    // 0x25 is left out because the cursor stands on it and gives it another colour.
    for (uint16_t k : {0x20, 0x21, 0x22, 0x24})
        EXPECT_EQ(r.attr(9 + 5 * (k % 8), 6 + k / 8 - r.st.topRow), screen::colFatChain) << k;
    EXPECT_EQ(r.attr(9 + 5 * 3, 6 + 4 - r.st.topRow), screen::colNormal);  // 0x23
    r.key(key::f(3));  // end on 0x25
    r.resume();
    EXPECT_EQ(r.fat.entry[0x25], 0xFFF);
    EXPECT_TRUE(r.st.fatEdited);
    EXPECT_EQ(r.st.activity, fat::Activity::Trace);
    // The rebuilt screen traces the chain just made.
    EXPECT_EQ(r.at(58, 11, 14), SJS("ＴＲＡＣＥ情報"));
    EXPECT_EQ(r.st.traceHead, 0x20);
    EXPECT_EQ(r.at(72, 15, 6), field("5"));
    EXPECT_EQ(r.at(56, 16, 22), std::string(22, ' '));
}

TEST(FatEdChain, EscTakesEveryLinkBack) {
    Rig r(fatrig::withHighest(0x40));
    r.fat.entry[0x23] = 0xFFF;
    const std::vector<uint16_t> before = r.fat.entry;
    for (bool editedBefore : {false, true}) {
        SCOPED_TRACE(editedBefore);
        r.run(0x20);
        // Set after run and before the chain is begun: cancelling must neither set the flag nor
        // clear one that an earlier edit left.
        r.st.fatEdited = editedBefore;
        r.key(key::f(3));
        r.key(key::right);
        r.key(key::enter);
        for (int i = 0; i < 4; ++i) r.key(key::right);
        r.key(key::enter, key::shift);
        r.key(key::esc);
        r.resume();
        EXPECT_EQ(r.fat.entry, before);
        EXPECT_EQ(r.st.fatEdited, editedBefore);
        EXPECT_EQ(r.st.activity, fat::Activity::Plain);
        EXPECT_FALSE(r.finished) << "Esc in Chain cancels, it does not quit";
        EXPECT_EQ(r.at(56, 17, 22), std::string(22, ' '));
        EXPECT_EQ(r.attr(9, 6), screen::colNormal);
        // The counts shown again: 62 free of entries 0 .. 0x40, one in use.
        EXPECT_EQ(r.at(70, 9, 8), "       1");
        EXPECT_EQ(r.at(70, 10, 8), "      62");
    }
}

TEST(FatEdChain, LengtheningFromTheLastCluster) {
    Rig r;
    r.chain({5, 9});
    const std::vector<uint16_t> before = r.fat.entry;
    // Add 12 and end on 12.
    r.run(9);
    // F3 on a chain's last cluster picks that chain up and goes on from there. Three steps lead to
    // 12, Enter turns the end mark of 9 into a link to 12, and the second F3 gives 12 the end
    // mark.
    r.key(key::f(3));
    r.keys({key::right, key::right, key::right, key::enter});
    r.key(key::f(3));
    r.resume();
    EXPECT_EQ(r.fat.entry[5], 9);
    EXPECT_EQ(r.fat.entry[9], 12);
    EXPECT_EQ(r.fat.entry[12], 0xFFF);
    EXPECT_EQ(r.st.traceHead, 5);
    // Esc instead gives 9 back its end mark.
    r.fat.entry = before;
    r.run(9);
    r.key(key::f(3));
    r.resume();
    // Slot 0 holds 5, from the chain that was there before, and slot 1 holds 9, where building
    // began. Backspace stops at the start slot, so one press too many leaves the old chain whole,
    // and 9 keeps its end mark until a cluster is added.
    EXPECT_EQ(r.st.chainStartSlot, 1);
    EXPECT_EQ(r.st.chainCount, 2);
    EXPECT_EQ(r.at(72, 12, 6), field("5"));
    EXPECT_EQ(r.at(72, 14, 6), field("2"));
    r.key(key::bs);  // right after the start: nothing
    r.resume();
    EXPECT_EQ(r.fat.entry, before);
    EXPECT_EQ(r.st.chainCount, 2);
    r.keys({key::right, key::right, key::right, key::enter});
    r.key(key::esc);
    r.resume();
    EXPECT_EQ(r.fat.entry, before);
    EXPECT_EQ(r.st.activity, fat::Activity::Plain);
}

TEST(FatEdChain, BackspaceTakesBackTheLastCluster) {
    Rig r;
    r.run(3);
    r.key(key::f(3));
    r.key(key::right);
    r.key(key::enter);  // 4
    r.key(key::right);
    r.key(key::enter);  // 5
    r.key(key::left);
    r.key(key::bs);     // cursor on 4, not the last: nothing
    r.resume();
    EXPECT_EQ(r.st.chainCount, 3);
    r.key(key::right);
    r.key(key::bs);     // on 5: taken back, 4 is the open end
    r.resume();
    EXPECT_EQ(r.st.chainCount, 2);
    EXPECT_EQ(r.fat.entry[3], 4);
    // Entry 4 held the link to 5 and must go back to 0, or the table would still point at a
    // cluster that has left the chain.
    EXPECT_EQ(r.fat.entry[4], 0);
    // The cursor stays where it is when its cluster is taken back, so 5 keeps the cursor's colour
    // until Left is pressed; only then can its normal colour be seen.
    EXPECT_EQ(r.attr(col12(5), row(r, 5)), screen::colFatChainCursor);
    r.key(key::left);
    r.resume();
    EXPECT_EQ(r.attr(col12(5), row(r, 5)), screen::colNormal);
    r.key(key::bs);  // on 4 now the last
    r.resume();
    EXPECT_EQ(r.st.chainCount, 1);
    EXPECT_EQ(r.fat.entry[3], 0);
    r.key(key::bs);  // nothing below the start
    r.resume();
    EXPECT_EQ(r.st.chainCount, 1);
}

TEST(FatEdChain, OneClusterChainAndRefusals) {
    Rig r;
    r.chain({5, 9, 7});
    r.run(3);
    r.key(key::f(3));
    r.key(key::f(3));  // ended on its start: a chain of one cluster
    r.resume();
    EXPECT_EQ(r.fat.entry[3], 0xFFF);
    EXPECT_TRUE(r.st.fatEdited);
    EXPECT_EQ(r.st.activity, fat::Activity::Trace);

    struct Case {
        const char* name;
        uint16_t start;   // F3 there
        std::vector<uint16_t> cursorThen;  // Enter on each
        // Message 9 refuses a cluster that cannot start a chain, 7 one that is used or reserved,
        // and 8 the chain's last cluster when it is added again.
        int message;
        fat::Activity after;
    };
    const Case cases[] = {
        {"start on a middle cluster", 9, {}, 9, fat::Activity::Plain},
        {"start on cluster 1 (its entry is the end mark)", 1, {}, 9, fat::Activity::Plain},
        {"start on cluster 0", 0, {}, 9, fat::Activity::Plain},
        {"add a used cluster", 10, {9}, 7, fat::Activity::Chain},
        {"add the last added again", 10, {10}, 8, fat::Activity::Chain},
        {"add cluster 1", 10, {1}, 7, fat::Activity::Chain},
        {"add cluster 0", 10, {0}, 7, fat::Activity::Chain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig q;
        q.chain({5, 9, 7});
        q.fat.entry[0] = 0;  // even a zero reserved entry is never chained
        const std::vector<uint16_t> before = q.fat.entry;
        // run(0) opens in view mode, so for clusters 0 and 1 the editor starts on 2 and the cursor
        // is moved afterwards.
        q.run(c.start < 2 ? 2 : c.start);
        if (c.start < 2) fat::bringIntoView(q.st, c.start);
        q.key(key::f(3));
        q.resume();
        for (uint16_t k : c.cursorThen) {
            fat::bringIntoView(q.st, k);
            q.key(key::enter);
            q.resume();
            // Shift+Enter gets its own try with the cursor set afresh, wherever Enter left it; the
            // count of 1 below shows that neither key added anything.
            fat::bringIntoView(q.st, k);
            q.key(key::enter, key::shift);
            q.resume();
        }
        EXPECT_TRUE(q.shown(c.message));
        EXPECT_EQ(q.st.activity, c.after);
        if (c.after == fat::Activity::Chain) {
            EXPECT_EQ(q.st.chainCount, 1);
            q.key(key::esc);
            q.resume();
        }
        EXPECT_EQ(q.fat.entry, before);
    }
}

TEST(FatEdChain, EndOnAUsedOrReservedClusterIsRefused) {
    for (uint16_t k : {9, 1, 0}) {
        SCOPED_TRACE(k);
        Rig r;
        r.chain({5, 9, 7});
        // With its entry at 0 cluster 1 looks free, so only its number can make the editor refuse
        // it.
        r.fat.entry[1] = 0;
        r.run(10);
        r.key(key::f(3));
        r.resume();
        fat::bringIntoView(r.st, k);
        r.key(key::f(3));
        r.resume();
        EXPECT_TRUE(r.shown(7));
        EXPECT_EQ(r.st.activity, fat::Activity::Chain);
        EXPECT_EQ(r.fat.entry[10], 0);
    }
}

TEST(FatEdChain, QuitWhileBuildingCancelsFirst) {
    // The cast gives both elements of the list one type; the loop could not deduce it from a
    // uint16_t and a char.
    for (uint16_t quitKey : {key::f(10), static_cast<uint16_t>('q')}) {
        SCOPED_TRACE(quitKey);
        Rig r;
        const std::vector<uint16_t> before = r.fat.entry;
        r.run(3);
        r.keys({key::f(3), key::right, key::enter, key::right, key::enter});
        // The links 3 -> 4 -> 5 are already in the table when the quit key comes, and 5 has no end
        // mark, so quitting has to undo them first.
        r.key(quitKey);
        r.resume();
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.fat.entry, before) << "no link is left with an open end";
        EXPECT_TRUE(r.boxes.empty()) << "nothing was edited, so nothing is asked";
    }
}

TEST(FatEdChain, LinksHoldUntilTheFatChangesUnderneath) {
    Rig r(fatrig::withHighest(0x40));
    r.run(0x20);
    r.keys({key::f(3), key::right, key::enter, key::right, key::enter});
    r.resume();
    ASSERT_EQ(r.st.activity, fat::Activity::Chain);
    // The links hold while 0x20 names 0x21, 0x21 names 0x22 and the entry of 0x22 is still 0. Both
    // ways of breaking this follow: links that are gone, and an open end that has been given a
    // value.
    EXPECT_TRUE(fat::chainLinksHold(r.st));
    // The FAT read again from the disk (as the sector editor's export and
    // import do) has none of the links.
    std::vector<uint16_t> built = r.fat.entry;
    r.fat.entry[0x20] = 0;
    r.fat.entry[0x21] = 0;
    EXPECT_FALSE(fat::chainLinksHold(r.st));
    r.fat.entry = built;
    r.fat.entry[0x22] = 0xFFF;  // the open end taken
    EXPECT_FALSE(fat::chainLinksHold(r.st));
    r.fat.entry = built;
    // Unlike Esc, dropping the chain restores nothing: once the table has been read again, putting
    // old values back would overwrite what came from the disk. The end mark in slot 0 is what
    // empties the chain buffer.
    fat::dropChain(r.st);
    EXPECT_EQ(r.st.activity, fat::Activity::Plain);
    EXPECT_EQ(r.st.chain[0], r.st.endMark);
    EXPECT_TRUE(r.st.redrawAll);
    EXPECT_EQ(r.fat.entry, built) << "leaving touches no entry";
}

TEST(FatEdTrace, ColoursInTheMapLayout) {
    Rig r;
    r.chain({5, 6, 9});
    r.run(6);
    r.key(key::f(2));
    r.key(key::shiftF(3), key::shift);
    r.resume();
    ASSERT_TRUE(r.st.layout.map);
    // Map columns 8 + c + c / 8: 5 at 13, 6 at 14 (the cursor), 9 at 18.
    EXPECT_EQ(r.at(13, 6, 2), "ov");
    EXPECT_EQ(r.attr(13, 6), screen::colFatTrace);
    EXPECT_EQ(r.attr(14, 6), screen::colFatTraceCursor);
    EXPECT_EQ(r.attr(18, 6), screen::colFatTrace);
    EXPECT_EQ(r.at(18, 6, 1), "/");
    // Cluster 8 is in column 8 + 8 + 1 = 17 and cluster 7 in column 15, both outside the chain;
    // column 16 is the gap after eight clusters.
    EXPECT_EQ(r.attr(17, 6), screen::colNormal);
    EXPECT_EQ(r.attr(15, 6), screen::colNormal);
}

TEST(FatEdChain, SectorEditorThatReadsTheFatAgainEndsTheChain) {
    struct Case {
        const char* name;
        bool exportSector;  // Ctrl+F1 in the sector editor: the FAT is read again
        fat::Activity after;
    };
    const Case cases[] = {
        {"sector editor left at once", false, fat::Activity::Chain},
        {"an export read the FAT again", true, fat::Activity::Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.run(10);
        r.keys({key::f(3), key::right, key::enter});  // 10 -> 11, in memory only
        // The sector editor opens while the link 10 -> 11 is in memory and not on the disk. Left
        // at once, it keeps the table and building goes on; after an export the FAT is read again,
        // the link is gone, and the chain has to be dropped.
        r.key(key::f(6));
        if (c.exportSector) {
            r.key(key::ctrlF(1), key::ctrl);
            r.text("x.bin");
            r.key(key::enter);
        }
        r.key(key::f(10));
        r.resume();
        EXPECT_FALSE(r.finished);
        EXPECT_EQ(r.st.activity, c.after);
        if (c.after == fat::Activity::Chain) {
            EXPECT_TRUE(fat::chainLinksHold(r.st));
            EXPECT_EQ(r.fat.entry[10], 11);
        } else {
            EXPECT_EQ(r.f.files.count("x.bin"), 1u) << "the sector was exported";
            EXPECT_EQ(r.st.chain[0], r.st.endMark);
            EXPECT_EQ(r.fat.entry[10], 0) << "the disk's FAT, read again, stays as read";
            EXPECT_EQ(r.fat.entry[11], 0);
            EXPECT_EQ(r.at(56, 17, 22), std::string(22, ' '));
        }
    }
}

// Alt+Enter (Esc then Enter, which tmux passes where it turns Shift+Enter
// into Enter) adds the free clusters up to the cursor as Shift+Enter does.
TEST(FatEdChain, AltEnterAddsTheFreeClustersUpToTheCursor) {
    Rig r(fatrig::withHighest(0x40));
    r.fat.entry[0x23] = 0xFFF;  // in use
    r.run(0x20);
    r.key(key::f(3));
    // The cursor passes 0x21 to 0x25 without an Enter, so all four clusters come from the one key;
    // with the start, 0x20, that makes 5.
    for (int i = 0; i < 5; ++i) r.key(key::right);
    r.key(0x1C00, key::alt);  // on 0x25: 0x21, 0x22, 0x24, 0x25
    r.resume();
    EXPECT_EQ(r.fat.entry[0x20], 0x21);
    EXPECT_EQ(r.fat.entry[0x21], 0x22);
    EXPECT_EQ(r.fat.entry[0x22], 0x24);
    EXPECT_EQ(r.fat.entry[0x24], 0x25);
    EXPECT_EQ(r.fat.entry[0x23], 0xFFF);
    EXPECT_EQ(r.at(72, 14, 6), field("5"));
}

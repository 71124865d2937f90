// The FAT editor on chains the table's walks do not take whole: ends other
// than endMark (Trace, F3, Owner), loops (Owner), cross-links met by the
// check, the check's report beside the dump panel, and the dump panel on
// clusters 0 and 1. The small FAT12 volume of the sector editor's rig:
// 5 -> 9 -> 7 is FILE.BIN, 12 -> 13 is DIR.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fat_ops_rig.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

// Right-aligns v in the six columns of a panel field, so "5" becomes five blanks and a 5. v must
// not be longer than six characters: the unsigned subtraction would wrap to a huge length.
std::string field(const char* v) { return std::string(6 - std::strlen(v), ' ') + v; }

// Each case overwrites one FAT entry before the editor starts, then presses F2 with the cursor on
// the given cluster. First, last and count must come out the same whether the cursor is on the
// chain's head or its end, and 0x400, no end mark but above the highest cluster 21, must stop the
// walk like one.
TEST(FatEndValues, TraceTakesAnyEndAboveHighestAsTheChainsEnd) {
    struct Case {
        const char* what;
        uint16_t cluster, value;  // cluster's entry set to value
        uint16_t cursor;
        const char *first, *last, *count;
        // Clusters expected in the trace colour. The loop passes over the cursor's own cell, so
        // the one-cluster case checks the three fields only.
        std::vector<uint16_t> coloured;
    } cases[] = {
        {"last cluster of FILE.BIN ending on 0xFF8", 7, 0xFF8, 7, "5", "7", "3", {5, 9, 7}},
        {"first cluster of FILE.BIN, same end", 7, 0xFF8, 5, "5", "7", "3", {5, 9, 7}},
        {"last cluster of DIR ending on 0xFFC", 13, 0xFFC, 13, "c", "d", "2", {12, 13}},
        {"a link above highest ends the chain too", 13, 0x400, 13, "c", "d", "2", {12, 13}},
        {"one cluster ending on 0xFF8", 3, 0xFF8, 3, "3", "3", "1", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        r.fat.entry[c.cluster] = c.value;
        r.key(key::f(2));
        r.runFat(c.cursor);
        ASSERT_EQ(r.st.activity, fat::Activity::Trace);
        EXPECT_EQ(r.at(72, 13, 6), field(c.first));
        EXPECT_EQ(r.at(72, 14, 6), field(c.last));
        EXPECT_EQ(r.at(72, 15, 6), field(c.count));
        for (uint16_t k : c.coloured) {
            // The grid has eight cells a row, five columns apart from column 9, with its first row
            // on screen row 6. Cluster 13 with topRow 0 is at x = 9 + 5 * 5 = 34, y = 6 + 1 = 7.
            const int x = 9 + 5 * (k % 8), y = 6 + k / 8 - r.st.topRow;
            if (k == c.cursor) continue;  // the cursor's own colour
            EXPECT_EQ(r.attr(x, y), screen::colFatTrace) << "cluster " << k;
        }
    }
}

// Three kinds of run: one stops right after F3 to look at the state, one takes a further cluster
// and cancels, one finishes the longer chain.
TEST(FatEndValues, F3LengthensAChainEndingOnAnyEndAndEscGivesTheValueBack) {
    for (uint16_t end : {uint16_t(0xFF8), uint16_t(0xFFE)}) {
        SCOPED_TRACE(end);
        Ops started;
        started.fat.entry[7] = end;
        started.key(key::f(3));  // start on 7, the chain's last cluster
        started.runFat(7);
        ASSERT_EQ(started.st.activity, fat::Activity::Chain);  // not M9
        // The cursor is on the chain's last cluster, so the head 5 has to be found backwards
        // through 9.
        EXPECT_EQ(started.st.traceHead, 5);
        EXPECT_EQ(started.st.chainCount, 3);  // 5, 9, 7
        EXPECT_EQ(started.at(72, 12, 6), field("5"));

        Ops cancelled;
        cancelled.fat.entry[7] = end;
        cancelled.key(key::f(3));
        cancelled.key(key::right);  // 8, free
        cancelled.key(key::enter);
        cancelled.key(key::esc);
        cancelled.runFat(7);
        // Compared with the value set above, not with 0xFFF: a cancel that wrote a standard end
        // mark would fail here.
        EXPECT_EQ(cancelled.fat.entry[7], end);
        EXPECT_EQ(cancelled.fat.entry[8], 0);
        EXPECT_EQ(cancelled.st.activity, fat::Activity::Plain);
    }
    Ops built;
    built.fat.entry[7] = 0xFF8;
    built.key(key::f(3));
    built.key(key::right);
    built.key(key::f(3));  // end on free 8
    built.runFat(7);
    // The old end 0xFF8 is replaced by the link to 8, and the new last cluster gets 0xFFF rather
    // than a copy of the old value.
    EXPECT_EQ(built.fat.entry[7], 8);
    EXPECT_EQ(built.fat.entry[8], 0xFFF);
    EXPECT_EQ(built.fat.entry[9], 7);
}

// With 7 leading back to 5, every cluster of the chain has a predecessor, so stepping backwards
// finds no head. With 7 leading back to 9, cluster 9 has two predecessors, 5 and 7. The expected
// owner is the same in all cases because the walk from FILE.BIN's first cluster meets the cursor's
// cluster.
TEST(FatOwnerInALoop, TheRecordWhoseChainReachesTheClusterIsTheOwner) {
    struct Case {
        const char* what;
        uint16_t loopsBackTo;  // 7's entry: FILE.BIN 5 -> 9 -> 7 -> this
        uint16_t cursor;
    } cases[] = {
        {"loop back to the first cluster, on the second", 5, 9},
        {"loop back to the first cluster, on the last", 5, 7},
        {"loop back to the first cluster, on the first", 5, 5},
        {"a tail into a loop, on the loop", 9, 7},
        {"a tail into a loop, where it joins", 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        r.fat.entry[7] = c.loopsBackTo;
        r.key(key::shiftF(10), key::shift);
        r.runFat(c.cursor);
        const std::string want = opsrig::sj("このｸﾗｽﾀはFILE    .BIN (file) ");
        // The length is counted in Shift-JIS bytes, which match screen columns here: two for a
        // full-width character, one for a half-width one.
        EXPECT_EQ(r.boxText(23, 14, static_cast<int>(want.size())), want);
    }
    // A loop that no record reaches still belongs to nothing.
    Ops lost;
    lost.fat.entry[15] = 16;
    lost.fat.entry[16] = 15;
    lost.key(key::shiftF(10), key::shift);
    lost.runFat(16);
    EXPECT_EQ(lost.boxText(23, 14, 30), SJS("このクラスタは何にも属しません"));
}

// A bad cluster is taken out of its chain by giving its old entry to the clusters that link to it.
// For bad cluster 9, whose entry is 7, both 5 and 14 must become 7 and 9 itself 0xFF7. If the bad
// cluster was the last, its predecessors inherit the end mark 0xFFF.
TEST(FatCheckCrossLink, EveryClusterInFrontOfTheBadOneIsRepairedAndListed) {
    struct Case {
        const char* what;
        uint16_t bad;
        std::vector<uint16_t> alsoLinking;  // entries set to `bad` besides the file's own
        // Pairs of a cluster and the entry it must hold after the check.
        std::vector<std::pair<uint16_t, uint16_t>> after;
        std::vector<const char*> extraLines;  // cluster numbers of the further lines
    } cases[] = {
        {"a middle cluster with two in front", 9, {14}, {{5, 7}, {14, 7}, {9, 0xFF7}, {7, 0xFFF}}, {"000E"}},
        {"a middle cluster with three in front", 9, {3, 20}, {{5, 7}, {3, 7}, {20, 7}, {9, 0xFF7}}, {"0003", "0014"}},
        {"a last cluster with two in front", 7, {15}, {{9, 0xFFF}, {15, 0xFFF}, {7, 0xFF7}}, {"000F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        // The extra clusters are free on the volume, so these writes make the cross-link without
        // cutting another file's chain.
        for (uint16_t k : c.alsoLinking) r.fat.entry[k] = c.bad;
        r.badCluster(c.bad);
        r.key(key::f(9));
        // The range to check, first and last cluster in hex: 0x15 is 21, so the whole volume is
        // covered, cluster 20 of the second case included.
        r.answer("2");
        r.answer("15");
        r.runFat(5);
        EXPECT_EQ(r.boxText(18, 14, 24), SJS("チェックは終了しました。"));
        for (auto [cluster, entry] : c.after) EXPECT_EQ(r.fat.entry[cluster], entry) << "cluster " << cluster;
        char number[5];
        std::snprintf(number, sizeof number, "%04X", c.bad);
        EXPECT_EQ(r.at(55, 4, 4), number);
        EXPECT_EQ(r.at(60, 4, 8), SJS("使用中　"));
        EXPECT_EQ(r.at(68, 4, 10), SJS("登録＆修復"));
        // Row 4 holds the bad cluster's own line. The further lines follow in ascending order and
        // name the extra predecessors only: the one in FILE.BIN's chain, such as 5 in front of 9,
        // has no line of its own.
        int y = 5;
        for (const char* line : c.extraLines) {
            EXPECT_EQ(r.at(55, y, 4), line) << y;
            EXPECT_EQ(r.at(60, y, 8), SJS("使用中　")) << y;
            EXPECT_EQ(r.attr(60, y), screen::colCheckUsed) << y;
            EXPECT_EQ(r.at(68, y, 4), SJS("修復")) << y;
            ++y;
        }
        // y now stands on the row below the last expected line.
        EXPECT_EQ(r.at(55, y, 4), "    ") << "no further line";
    }
}

TEST(FatCheckBesideTheDump, TheReportWrapsAboveTheDumpPanel) {
    Ops r;  // 25 rows: 11 grid rows, the separator on row 17, dump lines 19 .. 21
    // Every free cluster of 2 .. 21 unreadable: 15 findings.
    std::vector<uint16_t> bad;
    for (uint16_t k = 2; k <= 21; ++k)
        if (r.fat.entry[k] == 0) bad.push_back(k);
    // At least 14 findings are needed: with fewer the report would not wrap, and bad[13] below
    // would not exist.
    ASSERT_GT(bad.size(), 13u);
    for (uint16_t k : bad) r.badCluster(k, 0);
    // F8 comes before F9 so that the dump panel is already up when the check starts to list its
    // findings.
    r.key(key::f(8));
    r.key(key::f(9));
    r.answer("2");
    r.answer("15");  // hex: clusters 2 .. 21
    r.runFat(5);
    ASSERT_TRUE(r.st.dump.shown);
    EXPECT_EQ(r.boxText(18, 14, 24), SJS("チェックは終了しました。"));
    // Lines on rows 4 .. 16 (13 of them), then row 4 again.
    char number[5];
    // Findings 0 to 12 fill rows 4 to 16, so bad[13], cluster 20, overwrites the first line as
    // "0014", while bad[12], cluster 19, stays on row 16 as "0013".
    std::snprintf(number, sizeof number, "%04X", bad[13]);
    EXPECT_EQ(r.at(55, 4, 4), number);
    std::snprintf(number, sizeof number, "%04X", bad[12]);
    EXPECT_EQ(r.at(55, 16, 4), number);
    // The separator and the dump rows kept.
    EXPECT_EQ(r.at(55, 17, 1), "\x06");
    EXPECT_EQ(r.attr(55, 17), screen::colFrame);
    EXPECT_EQ(r.at(57, 18, 16), "0123456789ABCDEF");
    for (int y = 19; y <= 21; ++y) EXPECT_EQ(r.at(74, y, 4).substr(0, 2), "00") << y;  // offsets, not a finding
}

// Data clusters of a FAT volume are numbered from 2, so 0 and 1 have no sector to dump. The first
// run proves that row 19 does show an offset on cluster 5; without it, blank rows could also mean
// that the panel never opened.
TEST(FatDumpOnReservedClusters, ClustersZeroAndOneShowBlankLines) {
    Ops shownFirst;
    shownFirst.key(key::f(8));
    shownFirst.runFat(5);
    ASSERT_EQ(shownFirst.at(1, 19, 4), "0000");  // cluster 5's sector shown
    for (int target : {1, 0}) {
        SCOPED_TRACE(target);
        Ops r;
        r.key(key::f(8));
        // Four steps left lead from 5 to cluster 1, five to cluster 0. The panel is open all the
        // way, so the lines of the clusters passed must have been cleared.
        for (int i = 0; i < 5 - target; ++i) r.key(key::left);
        r.runFat(5);
        EXPECT_EQ(r.cursor(), target);
        for (int y = 19; y <= 21; ++y) {
            EXPECT_EQ(r.at(1, y, 4), "    ") << y;
            EXPECT_EQ(r.at(5, y, 48), std::string(48, ' ')) << y;
            EXPECT_EQ(r.at(57, y, 17), std::string(17, ' ')) << y;
        }
    }
}

// A cluster counts as used while its entry is not 0, whether or not a chain reaches it. Cutting
// the link at 9 therefore leaves 7 in use and the counts at 5 and 15, but 7 must lose the trace
// colour. Leading 9 to 14 colours 14 although its own entry is still 0.
TEST(FatEntryEdit, TheCountsAndTheTracedChainFollowTheNewValue) {
    struct Case {
        const char* what;
        uint16_t cursor;
        const char* typed;
        bool trace;
        const char *used, *free;
        std::vector<uint16_t> coloured, plain;
    } cases[] = {
        // 20 clusters, 5 in use (5, 9, 7, 12, 13): 15 free.
        {"a free cluster made an end", 3, "FFF", false, "6", "14", {}, {}},
        {"a used cluster freed", 13, "000", false, "4", "16", {}, {}},
        {"in Trace, a link cut", 9, "FFF", true, "5", "15", {5, 9}, {7}},
        {"in Trace, a link led elsewhere", 9, "00E", true, "5", "15", {5, 9, 14}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ops r;
        // From cluster 2, so that every cluster of the volume is on the grid.
        for (int i = 2; i < c.cursor; ++i) r.key(key::right);
        // Trace starts only after the cursor has moved, since it follows the chain of the cluster
        // under the cursor.
        if (c.trace) r.key(key::f(2));
        r.key(key::enter);
        // Removes the three old digits of the 12-bit entry, so that none is left behind the typed
        // ones.
        for (int i = 0; i < 3; ++i) r.key(key::del);
        r.f.pushText(c.typed);
        r.key(key::enter);
        r.runFat(2);
        // The cell positions and the skipped cursor cell below rely on these two values, so a
        // mismatch ends the test here.
        ASSERT_EQ(r.cursor(), c.cursor);
        ASSERT_EQ(r.st.topRow, 0);
        EXPECT_EQ(r.at(70, 9, 8), std::string(8 - std::strlen(c.used), ' ') + c.used);
        EXPECT_EQ(r.at(70, 10, 8), std::string(8 - std::strlen(c.free), ' ') + c.free);
        for (uint16_t k : c.coloured) {
            if (k == c.cursor) continue;
            EXPECT_EQ(r.attr(9 + 5 * (k % 8), 6 + k / 8 - r.st.topRow), screen::colFatTrace) << "cluster " << k;
        }
        for (uint16_t k : c.plain)
            EXPECT_EQ(r.attr(9 + 5 * (k % 8), 6 + k / 8 - r.st.topRow), screen::colNormal) << "cluster " << k;
    }
}

}  // namespace

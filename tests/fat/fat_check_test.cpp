// The surface check on the fake machine: its range prompts, every finding
// with its report line and repair, the line after a chain's first cluster,
// the wrap of the report at H - 6 lines, and a key that stops it.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "fat_ops_rig.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

void startCheck(Ops& r, const char* first, const char* last) {
    r.key(key::f(9));
    r.answer(first);
    if (last) r.answer(last);
}

TEST(FatCheck, EveryFindingHasItsLineAndRepair) {
    struct Case {
        const char* what;
        uint16_t bad;
        int sector;  // which sector of the cluster fails
        uint16_t presetBad;
        const char* state;
        uint8_t stateColour;
        const char* action;
        bool firstOfFile;
        std::vector<std::pair<uint16_t, uint16_t>> after;
    } cases[] = {
        {"free", 3, 0, 0, "未使用　", screen::colCheckFree, "登録します", false, {{3, 0xFF7}}},
        {"already bad", 16, 1, 16, "登録済　", screen::colCheckMarked, "        ", false, {{16, 0xFF7}}},
        {"middle", 9, 1, 0, "使用中　", screen::colCheckUsed, "登録＆修復", false, {{5, 7}, {9, 0xFF7}, {7, 0xFFF}}},
        {"last", 7, 0, 0, "使用中　", screen::colCheckUsed, "登録＆修復", false, {{5, 9}, {9, 0xFFF}, {7, 0xFF7}}},
        {"first", 5, 0, 0, "使用中　", screen::colCheckUsed, "登録＆修復", true, {{5, 0xFF7}, {9, 7}, {7, 0xFFF}}},
        {"first of a directory", 12, 1, 0, "使用中　", screen::colCheckUsed, "登録＆修復", true, {{12, 0xFF7}, {13, 0xFFF}}},
    };
    for (const Case& c : cases) {
        Ops r;
        if (c.presetBad) r.fat.entry[c.presetBad] = 0xFF7;
        r.badCluster(c.bad, c.sector);
        startCheck(r, "2", "15");
        r.runFat(5);
        SCOPED_TRACE(c.what);
        // The check ran to the end: M1 waits for its key.
        EXPECT_EQ(r.boxText(18, 14, 24), SJS("チェックは終了しました。"));
        char number[5];
        std::snprintf(number, sizeof number, "%04X", c.bad);
        EXPECT_EQ(r.at(55, 4, 4), number);
        EXPECT_EQ(r.attr(55, 4), screen::colNormal);
        EXPECT_EQ(r.at(60, 4, 8), opsrig::sj(c.state));
        EXPECT_EQ(r.attr(60, 4), c.stateColour);
        EXPECT_EQ(r.at(68, 4, static_cast<int>(opsrig::sj(c.action).size())), opsrig::sj(c.action));
        EXPECT_EQ(r.attr(68, 4), screen::colNormal);
        if (c.firstOfFile) {
            EXPECT_EQ(r.at(60, 5, 16), SJS("ファイルの先頭！"));
            EXPECT_EQ(r.attr(60, 5), screen::colNormal);
        } else {
            EXPECT_EQ(r.at(60, 5, 8), "        ");  // no second line
        }
        for (auto [cluster, entry] : c.after) EXPECT_EQ(r.fat.entry[cluster], entry) << "cluster " << cluster;
        EXPECT_EQ(r.st.fatEdited, c.presetBad == 0);
        EXPECT_EQ(r.st.activity, fat::Activity::Check);  // until M1 is answered
    }
}

TEST(FatCheck, AChainEndingOnAReservedValueIsRepairedFromTheClusterInFront) {
    Ops r;
    r.fat.entry[7] = 0xFF8;  // 5 -> 9 -> 7, ended by another end value
    r.badCluster(7);
    startCheck(r, "7", "7");
    r.runFat(5);
    EXPECT_EQ(r.fat.entry[9], 0xFFF);
    EXPECT_EQ(r.fat.entry[7], 0xFF7);
    EXPECT_EQ(r.at(60, 4, 8), SJS("使用中　"));
    EXPECT_EQ(r.at(60, 5, 8), "        ");  // 9 is in front of it: not a file's first cluster
}

TEST(FatCheck, TheReportWrapsAfterHMinus6Lines) {
    for (int rows : {25, 50}) {
        Ops r(rows);
        const int h = rows - 1;
        for (uint16_t c = 2; c <= 21; ++c) {
            r.fat.entry[c] = 0;
            r.badCluster(c);
        }
        startCheck(r, "2", "15");
        r.runFat(5);
        SCOPED_TRACE(rows);
        // Finding n (0-based, cluster n + 2) stands on row 4 + n mod (H - 6).
        for (int n = 0; n < 20; ++n) {
            const int row = 4 + n % (h - 6);
            if (n + (h - 6) < 20) continue;  // written over later
            char number[5];
            std::snprintf(number, sizeof number, "%04X", n + 2);
            EXPECT_EQ(r.at(55, row, 4), number) << "finding " << n;
        }
        if (h == 24) {
            EXPECT_EQ(r.at(55, 4, 4), "0014");  // the 19th finding is on row 4 again
            EXPECT_EQ(r.at(55, 6, 4), "0004");
        } else {
            EXPECT_EQ(r.at(55, 23, 4), "0015");
        }
    }
}

TEST(FatCheck, AWrappedLineShowsNothingOfTheLineItWritesOver) {
    // 18 lines "00nn 未使用　登録します" fill rows 4 .. 21; then the first
    // cluster of a chain gives its own line and "ファイルの先頭！" on row 4,
    // and an already registered cluster its line with eight blanks on row 5.
    Ops r;
    for (uint16_t c = 2; c <= 21; ++c) r.fat.entry[c] = 0;
    for (uint16_t c = 2; c <= 20; ++c) r.badCluster(c);
    r.fat.entry[19] = 20;
    r.fat.entry[20] = 0xFF7;
    startCheck(r, "2", "15");
    r.runFat(5);
    EXPECT_EQ(r.at(55, 21, 23), SJS("0013 使用中　登録＆修復"));
    EXPECT_EQ(r.at(55, 4, 23), SJS("     ファイルの先頭！  "));
    EXPECT_EQ(r.at(55, 5, 23), SJS("0014 登録済　          "));
    EXPECT_EQ(r.at(55, 6, 23), SJS("0004 未使用　登録します"));
}

TEST(FatCheck, AKeyStopsTheCheckAfterTheClusterBeingRead) {
    Ops shown;
    startCheck(shown, "2", "15");
    shown.chr('x');  // waiting when the check starts
    shown.runFat(5);
    EXPECT_EQ(shown.boxText(18, 14, 24), SJS("チェックを中止しました。"));

    Ops r;
    r.badCluster(2);
    r.badCluster(3);
    startCheck(r, "2", "15");
    r.chr('x');
    r.chr('z');  // answers the report
    r.runFat(5);
    EXPECT_EQ(r.st.activity, fat::Activity::Plain);
    EXPECT_EQ(r.cursor(), 3);  // moved on once
    EXPECT_EQ(r.fat.entry[2], 0xFF7);
    EXPECT_EQ(r.fat.entry[3], 0);  // never read
    EXPECT_EQ(r.at(48, 4, 4), "EDIT");  // the screen was built again
}

TEST(FatCheck, RangesThatStartNothing) {
    struct Case {
        const char* first;
        const char* last;
    } cases[] = {{"", nullptr}, {"1", nullptr}, {"16", nullptr}, {"2", "1"}, {"5", "4"}, {"5", "16"}, {"5", ""}};
    for (const Case& c : cases) {
        Ops r;
        r.badCluster(5);
        startCheck(r, c.first, c.last);
        r.runFat(5);
        EXPECT_NE(r.st.activity, fat::Activity::Check) << c.first;
        EXPECT_EQ(r.fat.entry[5], 9) << c.first;
        EXPECT_EQ(r.at(48, 4, 4), "EDIT") << c.first;
    }
}

TEST(FatCheck, OneClusterAndTheModeWord) {
    Ops r;
    startCheck(r, "4", "4");
    r.runFat(0);  // from view mode
    EXPECT_EQ(r.boxText(18, 14, 24), SJS("チェックは終了しました。"));
    EXPECT_EQ(r.at(48, 4, 4), "CHK ");
    EXPECT_EQ(r.attr(48, 4), screen::colFatCheck);
    EXPECT_EQ(r.st.viewMode, fat::ViewMode::Edit);
    EXPECT_EQ(r.cursor(), 4);
}

}  // namespace

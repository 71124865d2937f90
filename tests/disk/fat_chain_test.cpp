// Chain operations on small in-memory FATs: the worked examples, loops of
// every shape, cross links, random tables, and the free-cluster searches.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"

namespace {

using disk::FatTable;

// Tests may compare with E12 in place of fat.endMark because the tables built here go up to
// highest cluster 1800 at most, well below 4087, the first value for which FatKind expects the
// 16-bit marks.
constexpr uint16_t E12 = 0x0FFF;  // 12-bit end mark
constexpr uint16_t B12 = 0x0FF7;  // 12-bit bad mark

// A 12-bit FAT of clusters 2 .. highest with the given links.
FatTable table(uint16_t highest, std::vector<std::pair<uint16_t, uint16_t>> links) {
    FatTable fat;
    disk::allocateFat(highest, fat);
    // Entries 0 and 1 get reserved values before the links are applied, so a case may overwrite
    // them. The link 1 to 3 in WalksOverTable does that, to show that cluster 1 is refused even
    // when its entry looks like a valid link. Clusters without a link stay free.
    fat.entry[0] = 0x0FF0;
    fat.entry[1] = 0x0FFF;
    for (auto [c, v] : links) fat.entry[c] = v;
    return fat;
}

// Runs chainList into a guarded buffer and returns the words up to and including the first end
// mark. Capacity 0 means highest + 2 words, so chainList cannot be tried with a real capacity of 0
// through this helper. If no end mark was stored, the result is simply capacity words long, which
// the callers notice by checking back() or the whole list.
std::vector<uint16_t> list(uint16_t c, uint16_t highest, const FatTable& fat, size_t capacity = 0) {
    if (capacity == 0) capacity = static_cast<size_t>(highest) + 2;
    std::vector<fatfmt::Cluster> l(capacity + 4, 0xABCD);  // guard words behind the capacity
    disk::chainList(fat, c, l.data(), capacity);
    for (size_t k = capacity; k < l.size(); ++k) EXPECT_EQ(l[k], 0xABCD) << "stored beyond the list";
    std::vector<uint16_t> out;
    for (size_t k = 0; k < capacity; ++k) {
        out.push_back(l[k]);
        if (l[k] == fat.endMark) break;
    }
    return out;
}

// One walk and its expected results. A head or tail of 0 and an empty chain mean "not compared";
// that works because no walk here is expected to give cluster 0 and a list holds at least its end
// mark. A length of -1 stands for a loop, 0 for a start that is free, reserved or outside the
// table.
struct ChainCase {
    const char* name;
    uint16_t highest;
    std::vector<std::pair<uint16_t, uint16_t>> links;
    uint16_t start;
    uint16_t head, tail;
    int32_t length;
    std::vector<uint16_t> chain;  // chainList, endMark included
};

TEST(FatChains, WalksOverTable) {
    // A walk remembers the cluster where it last turned down and the one where it last turned up,
    // and stops when the next cluster is one of these. For 4-6-4 from cluster 4: at 6 it turns
    // down and records 6, then at 4 the next cluster is 6 again. The tail is therefore 4, while
    // the list still stores that second 6 before the end mark.
    const ChainCase cases[] = {
        {"climb and fall 5-9-7", 30, {{5, 9}, {9, 7}, {7, E12}}, 5, 5, 7, 3, {5, 9, 7, E12}},
        {"from the middle", 30, {{5, 9}, {9, 7}, {7, E12}}, 9, 5, 7, 2, {9, 7, E12}},
        {"from the last cluster", 30, {{5, 9}, {9, 7}, {7, E12}}, 7, 5, 7, 1, {7, E12}},
        {"two-cluster loop", 30, {{4, 6}, {6, 4}}, 4, 4, 4, -1, {4, 6, 4, 6, E12}},
        {"loop seen from its top", 30, {{4, 6}, {6, 4}}, 6, 6, 6, -1, {6, 4, 6, 4, E12}},
        {"self loop", 30, {{8, 8}}, 8, 8, 8, -1, {8, E12}},
        {"bad mark ends the chain", 30, {{3, 4}, {4, B12}}, 3, 3, 4, 2, {3, 4, E12}},
        {"reserved end value ends the chain", 30, {{12, 13}, {13, 0x0FF8}}, 12, 12, 13, 2, {12, 13, E12}},
        {"link above the highest cluster ends it", 30, {{12, 13}, {13, 31}}, 12, 12, 13, 2, {12, 13, E12}},
        {"free start", 30, {}, 10, 10, 10, 0, {E12}},
        {"cluster 1 is never a chain", 30, {{1, 3}, {3, E12}}, 1, 1, 1, 0, {E12}},
        {"beyond the highest cluster", 30, {}, 31, 31, 31, 0, {E12}},
        // Two chains run into 5: the head is found through the highest
        // predecessor below it.
        {"cross link", 30, {{3, 5}, {4, 5}, {5, E12}}, 5, 4, 5, 1, {5, E12}},
        {"predecessor only above", 30, {{20, 2}, {2, E12}}, 2, 20, 2, 1, {2, E12}},
        // A loop that turns more than once each way: only the step limit ends it.
        {"four-cluster zigzag loop", 30, {{2, 10}, {10, 3}, {3, 11}, {11, 2}}, 2, 0, 0, -1, {}},
        {"tail into a loop", 30, {{2, 3}, {3, 4}, {4, 3}}, 2, 0, 3, -1, {}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        FatTable fat = table(c.highest, c.links);
        // In the zigzag loop 2-10-3-11 each cluster is a turn, so a recorded turn is overwritten
        // before the walk comes back to it: 10 is replaced by 11, and 3 by 2. Where such a walk
        // stops depends on the step limit, so the case leaves head, tail and list open and asks
        // only for length -1.
        uint16_t head = disk::chainHead(fat, c.start);
        uint16_t tail = disk::chainTail(fat, c.start);
        if (c.head) { EXPECT_EQ(head, c.head); }
        if (c.tail) { EXPECT_EQ(tail, c.tail); }
        EXPECT_EQ(disk::chainLength(fat, c.start), c.length);
        std::vector<uint16_t> l = list(c.start, c.highest, fat);
        if (!c.chain.empty()) { EXPECT_EQ(l, c.chain); }
        // This holds for the cases without an expected list too: when a loop runs into the
        // capacity of 32 words, the last word must still be the end mark, or a reader that scans
        // for it would run on.
        EXPECT_EQ(l.back(), E12);
    }
}

TEST(FatChains, LoopsTheTurnPointsCatchEndWhereTheTurnsSay) {
    // Loops with one lowest and one highest turn: the walk goes round up to
    // twice before it meets a recorded turn, more steps than the volume has
    // clusters, and still ends where the turn points end it.
    std::vector<std::pair<uint16_t, uint16_t>> round;  // 2 -> 3 -> ... -> 10 -> 2
    for (uint16_t c = 2; c < 10; ++c) round.push_back({c, static_cast<uint16_t>(c + 1)});
    round.push_back({10, 2});
    const std::vector<std::pair<uint16_t, uint16_t>> riseFall = {{2, 5},   {5, 7},   {7, 9},  {9, 11}, {11, 12},
                                                                {12, 10}, {10, 8}, {8, 6}, {6, 5}};
    // Backwards from 5 the walk goes 4, 3, 2, then up to 10, which records 2 as the low turn. It
    // comes down again through 9 to 3, where the next predecessor is the recorded 2, so the head
    // is 3. Forwards the high turn 10 is met from 9, hence tail 9 with a list that ends in 10.
    const ChainCase cases[] = {
        {"round every cluster", 10, round, 2, 2, 9, -1,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3, 4, 5, 6, 7, 8, 9, 10, E12}},
        {"round every cluster from the middle", 10, round, 5, 3, 9, -1,
         {5, 6, 7, 8, 9, 10, 2, 3, 4, 5, 6, 7, 8, 9, 10, E12}},
        {"tail into a rising and falling loop", 12, riseFall, 2, 2, 11, -1,
         {2, 5, 7, 9, 11, 12, 10, 8, 6, 5, 7, 9, 11, 12, E12}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        FatTable fat = table(c.highest, c.links);
        EXPECT_EQ(disk::chainHead(fat, c.start), c.head);
        EXPECT_EQ(disk::chainTail(fat, c.start), c.tail);
        EXPECT_EQ(disk::chainLength(fat, c.start), c.length);
        // The capacity is given because the default of highest + 2 would cut the list short: for
        // highest 10 that is 12 words, but two rounds from cluster 2 take 18 clusters and an end
        // mark.
        EXPECT_EQ(list(c.start, c.highest, fat, 64), c.chain);
    }
}

TEST(FatChains, FileTurningAtEveryStepIsNoLoop) {
    // 2, 30, 3, 29, ...: every cluster in use, every link a turn.
    std::vector<uint16_t> order;
    // The two ends meet at 16, which is stored once because of the test below, so order holds the
    // 29 clusters 2 to 30 and ends with 16. This is the longest chain the table can hold; a step
    // limit below 29, or one that counted turns as signs of a loop, would wrongly report -1.
    for (uint16_t lo = 2, hi = 30; lo <= hi; ++lo, --hi) {
        order.push_back(lo);
        if (hi != lo) order.push_back(hi);
    }
    std::vector<std::pair<uint16_t, uint16_t>> links;
    for (size_t i = 0; i + 1 < order.size(); ++i) links.push_back({order[i], order[i + 1]});
    links.push_back({order.back(), E12});
    FatTable fat = table(30, links);
    EXPECT_EQ(disk::chainLength(fat, 2), 29);
    EXPECT_EQ(disk::chainHead(fat, order.back()), 2);
    EXPECT_EQ(disk::chainTail(fat, 2), order.back());
    std::vector<uint16_t> want = order;
    want.push_back(E12);
    EXPECT_EQ(list(2, 30, fat), want);
}

TEST(FatChains, StepsSetTheDirection) {
    FatTable fat = table(30, {{5, 9}, {9, 7}, {7, E12}, {8, 8}});
    struct Step {
        bool forward;
        uint16_t from, to;
        int16_t direction;
    };
    // The direction is the sign of the new cluster minus the old one, for forward and backward
    // steps alike: 9 to 7 gives -1, a self link 0. The end mark counts as a number above the
    // clusters, so a step that runs off either end of a chain gives 1.
    const Step steps[] = {
        {true, 5, 9, 1},   {true, 9, 7, -1},    {true, 7, E12, 1},  {true, 8, 8, 0},
        {false, 7, 9, 1},  {false, 9, 5, -1},   {false, 5, E12, 1},
    };
    for (const Step& s : steps) {
        disk::ChainWalk walk;
        // No step produces 42. It shows that a step really writes the direction, and further down
        // that a step from free cluster 12 does not.
        walk.direction = 42;
        uint16_t r = s.forward ? disk::nextCluster(fat, s.from, walk) : disk::prevCluster(fat, s.from, walk);
        EXPECT_EQ(r, s.to) << s.from;
        EXPECT_EQ(walk.direction, s.direction) << s.from;
    }
    // An unusable cluster gives the end mark and leaves the direction alone.
    disk::ChainWalk walk;
    walk.direction = 42;
    EXPECT_EQ(disk::nextCluster(fat, 12, walk), E12);
    EXPECT_EQ(disk::prevCluster(fat, 12, walk), E12);
    EXPECT_EQ(walk.direction, 42);
}

TEST(FatChains, ListNeverStoresBeyondItsCapacity) {
    std::vector<std::pair<uint16_t, uint16_t>> links;
    for (uint16_t c = 2; c < 20; ++c) links.push_back({c, static_cast<uint16_t>(c + 1)});
    links.push_back({20, E12});
    FatTable fat = table(30, links);
    // The chain 2 to 20 has 19 clusters, so with its end mark it needs 20 words. Capacity 1 leaves
    // room for the mark alone; capacity 5 gives 2, 3, 4, 5 and the mark; 19 drops just the last
    // cluster; 20 fits exactly.
    for (size_t capacity : {1u, 2u, 5u, 19u, 20u}) {
        SCOPED_TRACE(capacity);
        std::vector<uint16_t> l = list(2, 30, fat, capacity);
        ASSERT_EQ(l.size(), std::min<size_t>(capacity, 20));
        EXPECT_EQ(l.back(), E12);
        // The chain rises by one from cluster 2, so index k holds k + 2. The word before the mark
        // is at capacity - 2: for capacity 5 that is index 3 with cluster 5. This shows that the
        // mark replaces the rest of the chain and leaves no gap.
        if (capacity > 1) { EXPECT_EQ(l[capacity - 2], capacity - 2 + 2); }
    }
    EXPECT_EQ(list(2, 30, fat, 21).size(), 20u);  // room enough: the whole chain
}

// prevCluster-by-prevCluster walk, as chainHead is defined, with a step cap.
uint16_t referenceHead(uint16_t c, uint16_t highest, const FatTable& fat, int16_t& dir, uint16_t& mn, uint16_t& mx) {
    disk::ChainWalk walk;
    mn = mx = 0;
    if (!disk::clusterUsable(fat, c)) {
        dir = 0;
        return c;
    }
    uint16_t cur = c;
    for (uint32_t steps = 0; steps <= highest; ++steps) {
        int16_t before = walk.direction;
        uint16_t p = disk::prevCluster(fat, cur, walk);
        // The stop test comes before the turn is recorded and before cur moves on, so cur stays on
        // the last cluster accepted and the walk is compared with turns made earlier. A direction
        // of 0 means the cluster links to itself. The direction returned is that of the step that
        // ended the walk, not of the last one taken.
        if (p == fat.endMark || p == mn || p == mx || walk.direction == 0) break;
        // A change to upward makes cur a low point, a change to downward a high point. The first
        // step has no earlier direction and can never count as a turn.
        if (before != 0 && before != walk.direction) (walk.direction > 0 ? mn : mx) = cur;
        cur = p;
    }
    dir = walk.direction;
    return cur;
}

TEST(FatChains, RandomTablesEveryWalkEnds) {
    for (uint16_t highest : {40, 700, 1800}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("highest " + std::to_string(highest) + " seed " + std::to_string(seed));
            // The sequence of mt19937 is fixed by the standard, so a failing pair of highest and
            // seed from the trace can be replayed on another machine.
            std::mt19937 rng(seed * 7919u + highest);
            FatTable fat = table(highest, {});
            for (uint32_t c = 2; c <= highest; ++c) {
                unsigned r = rng() % 10;
                // About two in ten entries are free, one in ten ends a chain, one is marked bad,
                // and the rest link to a cluster from 2 to highest. For even seeds a link is then
                // moved to within three clusters of c, which also gives self links and tight
                // loops.
                uint16_t v = r < 2 ? 0 : r == 2 ? E12 : r == 3 ? B12 : static_cast<uint16_t>(2 + rng() % (highest - 1));
                // Some tables favour short hops, which make many turns.
                if (seed % 2 == 0 && v >= 2 && v <= highest) v = static_cast<uint16_t>(std::clamp<int>(c + static_cast<int>(rng() % 7) - 3, 2, highest));
                fat.entry[c] = v;
            }
            // The starts include 0 and 1 and the first number past the table, which must come back
            // at once. The counter is 32 bits wide so that highest + 1 is compared without
            // wrapping.
            for (uint32_t c = 0; c <= highest + 1u; ++c) {
                uint16_t cl = static_cast<uint16_t>(c);
                int32_t len = disk::chainLength(fat, cl);
                std::vector<uint16_t> l = list(cl, highest, fat);
                ASSERT_EQ(l.back(), E12);
                if (len > 0) {
                    // A chain without a loop: the list holds exactly its clusters.
                    ASSERT_EQ(l.size(), static_cast<size_t>(len) + 1);
                    EXPECT_EQ(disk::chainTail(fat, cl), l[l.size() - 2]);
                }
                // The result is dropped on purpose: for starts with a loop or no chain there is no
                // simple expected value, and the call only has to return.
                disk::chainTail(fat, cl);
                int16_t dir;
                uint16_t mn, mx;
                uint16_t want = referenceHead(cl, highest, fat, dir, mn, mx);
                disk::ChainWalk walk;
                ASSERT_EQ(disk::chainHead(fat, cl, walk), want) << c;
                // For an unusable start only the returned cluster is compared; the walk record is
                // left out because the reference fills in values of its own there.
                if (disk::clusterUsable(fat, cl)) {
                    EXPECT_EQ(walk.direction, dir);
                    EXPECT_EQ(walk.minimum, mn);
                    EXPECT_EQ(walk.maximum, mx);
                }
            }
        }
    }
}

TEST(FatChains, FreeChainEndsOnLoops) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> links;
        uint16_t start;
        uint16_t result;
        std::vector<uint16_t> freed;
    };
    // Freeing needs no turn points to get out of a loop. In 4-6-4 the entry of 4 is already 0 when
    // the link of 6 leads back to it, so the walk meets a free cluster and ends. The zigzag loop,
    // which other walks circle until their step limit, ends here after its four clusters for the
    // same reason.
    const Case cases[] = {
        {"plain chain", {{5, 9}, {9, 7}, {7, E12}}, 5, E12, {5, 9, 7}},
        {"loop stops at the first freed cluster", {{4, 6}, {6, 4}}, 4, E12, {4, 6}},
        {"zigzag loop", {{2, 10}, {10, 3}, {3, 11}, {11, 2}}, 2, E12, {2, 10, 3, 11}},
        {"bad mark", {{3, B12}}, 3, E12, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatTable fat = table(30, c.links);
        EXPECT_EQ(disk::freeChain(fat, c.start), c.result);
        for (uint16_t f : c.freed) EXPECT_EQ(fat.entry[f], 0) << f;
    }
}

TEST(FatChains, AllocateChainClimbsToFreeClusters) {
    disk::DriveParams dp;
    dp.highestCluster = 200;
    dp.bytesPerSector = 512;
    dp.highestSectorInCluster = 3;  // 2048-byte clusters
    struct Case {
        const char* name;
        uint16_t first;
        uint32_t size;
        std::vector<std::pair<uint16_t, uint16_t>> used;
        int result;
        std::vector<uint16_t> chain;
    };
    // The cluster count is the size divided by 2048, rounded up: 4097 bytes need 3 clusters, and
    // with 101 in use they are 100, 102 and 103. From 199 only 199 and 200 are left for three.
    // Size 0xFFFFFFFF needs 0x200000 clusters, whose low 16 bits are 0, so a count cut to 16 bits
    // would look like no clusters at all.
    const Case cases[] = {
        {"one byte", 100, 1, {}, 1, {100}},
        {"exactly one cluster", 100, 2048, {}, 1, {100}},
        {"4097 bytes skip a used cluster", 100, 4097, {{101, E12}}, 1, {100, 102, 103}},
        {"first cluster in use", 100, 10, {{100, E12}}, 0, {}},
        {"size 0", 100, 0, {}, 0, {}},
        {"no room above", 199, 3 * 2048, {}, 0, {}},
        {"more than a 16-bit count of clusters", 2, 0xFFFFFFFF, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatTable fat = table(200, c.used);
        // A refused allocation must leave no half-built chain behind. The copy is compared entry
        // by entry, which matters most for the case from 199, where two clusters are free before
        // the room runs out.
        FatTable before = fat;
        EXPECT_EQ(disk::allocateChain(fat, c.first, c.size, dp), c.result);
        if (c.result == 0) {
            EXPECT_EQ(fat.entry, before.entry) << "the FAT must be as before";
        } else {
            std::vector<uint16_t> want = c.chain;
            want.push_back(E12);
            EXPECT_EQ(list(c.first, 200, fat), want);
        }
    }
}

TEST(FatChains, FreeClusterSearches) {
    FatTable fat = table(30, {});
    for (uint16_t c = 2; c <= 30; ++c) fat.entry[c] = E12;
    fat.entry[5] = fat.entry[9] = fat.entry[30] = 0;
    fat.entry[31] = 0;  // the spare word is no cluster
    EXPECT_EQ(disk::countFreeClusters(fat), 3);
    // Both searches leave out the cluster they start from: from 5, which is free, the next is 9.
    // Starting at 30 finds nothing upwards although entry 31 is 0. A start above the table, such
    // as 40, searches down from the highest cluster and may return that cluster itself.
    EXPECT_EQ(disk::nextFreeCluster(fat, 2), 5);
    EXPECT_EQ(disk::nextFreeCluster(fat, 5), 9);
    EXPECT_EQ(disk::nextFreeCluster(fat, 9), 30);
    EXPECT_EQ(disk::nextFreeCluster(fat, 30), E12);
    EXPECT_EQ(disk::prevFreeCluster(fat, 30), 9);
    EXPECT_EQ(disk::prevFreeCluster(fat, 9), 5);
    EXPECT_EQ(disk::prevFreeCluster(fat, 5), E12);
    EXPECT_EQ(disk::prevFreeCluster(fat, 2), E12);
    EXPECT_EQ(disk::prevFreeCluster(fat, 40), 30);
}

// A cluster number wider than 16 bits is never taken for its low 16 bits:
// 0x10002 and 0x10003 lie past the table, however their low words would
// name clusters of it.
TEST(FatChains, ClustersPastSixteenBitsAreOutsideTheTable) {
    // The links are chosen so that a cut to 16 bits would show. Low word 2 has a link to 3, low
    // word 3 has the predecessor 2, a search up from 1 would find the free cluster 4, and a search
    // down from 5 would find 4 instead of 20.
    const FatTable fat = table(20, {{2, 3}, {3, E12}, {4, 0}});
    const fatfmt::Cluster far2 = 0x10002, far3 = 0x10003;
    EXPECT_TRUE(disk::clusterUsable(fat, 2));
    EXPECT_FALSE(disk::clusterUsable(fat, far2));
    EXPECT_EQ(disk::nextCluster(fat, far2), fat.endMark);
    EXPECT_EQ(disk::prevCluster(fat, far3), fat.endMark);
    EXPECT_EQ(disk::chainLength(fat, far2), 0);
    EXPECT_EQ(disk::chainHead(fat, far3), far3);
    EXPECT_EQ(disk::chainTail(fat, far2), far2);
    EXPECT_EQ(disk::nextFreeCluster(fat, 0x10001), fat.endMark);
    EXPECT_EQ(disk::prevFreeCluster(fat, 0x10005), 20u);  // from the top down, not from 5
    // The list helper takes a 16-bit start and would cut far2 down to 2 itself, so chainList is
    // called directly here.
    std::vector<fatfmt::Cluster> l(4, 0xABCD);
    disk::chainList(fat, far2, l.data(), l.size());
    EXPECT_EQ(l[0], fat.endMark);
}

TEST(FatKind, ChosenByTheHighestCluster) {
    struct Case {
        uint16_t highest, fat16, end, bad;
    };
    // The width changes between highest cluster 4086 and 4087. As clusters are numbered from 2,
    // these are 4085 and 4086 clusters.
    for (Case c : {Case{4086, 0, 0x0FFF, 0x0FF7}, Case{4087, 1, 0xFFFF, 0xFFF7}, Case{2848, 0, 0x0FFF, 0x0FF7},
                   Case{65525, 1, 0xFFFF, 0xFFF7}}) {
        disk::DriveParams dp;
        dp.highestCluster = c.highest;
        const disk::FatKind kind = disk::fatKind(dp);
        EXPECT_EQ(kind.fat16(), c.fat16 != 0) << c.highest;
        EXPECT_EQ(kind.endMark, c.end) << c.highest;
        EXPECT_EQ(kind.badMark, c.bad) << c.highest;
        // The table of the drive carries the same width and marks.
        FatTable fat;
        disk::allocateFat(dp, fat);
        EXPECT_EQ(fat.highest, c.highest);
        EXPECT_EQ(fat.fat16(), c.fat16 != 0) << c.highest;
        EXPECT_EQ(fat.endMark, c.end) << c.highest;
        EXPECT_EQ(fat.badMark, c.bad) << c.highest;
    }
}

}  // namespace

namespace {

TEST(FatChains, EachWalkKeepsItsOwnState) {
    // Two walks over two tables: one leaves its turn points in its own
    // record, the other's walk and the plain calls leave that record alone.
    FatTable zigzag = table(30, {{2, 9}, {9, 4}, {4, 8}, {8, E12}});
    FatTable plain = table(30, {{5, 6}, {6, 7}, {7, E12}});
    disk::ChainWalk a, b;
    EXPECT_EQ(disk::chainLength(zigzag, 2, a), 4);
    // The walk over 2-9-4-8 turns down at 9 and up at 4, so the record holds turn points that a
    // later walk sharing state would overwrite. The copy is taken before those walks run.
    const disk::ChainWalk kept = a;
    EXPECT_EQ(disk::chainTail(plain, 5, b), 7);
    EXPECT_EQ(disk::chainHead(plain, 7), 5);
    EXPECT_EQ(disk::nextCluster(plain, 5), 6);
    EXPECT_EQ(a.direction, kept.direction);
    EXPECT_EQ(a.minimum, kept.minimum);
    EXPECT_EQ(a.maximum, kept.maximum);
    EXPECT_NE(a.minimum, 0);  // the zigzag turned
    EXPECT_EQ(b.minimum, 0);  // the plain chain never did
    EXPECT_EQ(b.maximum, 0);
    // The plain chain climbs from 5 to 7, and its last step to the end mark counts as upward as
    // well.
    EXPECT_EQ(b.direction, 1);
}

}  // namespace

namespace {

// The clusters from which the links lead to a cluster: along a chain, round
// a loop whatever its entry point, along every chain that joins it.
TEST(ClustersReaching, AlongChainsLoopsAndJoins) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> links;
        uint16_t cluster;
        std::vector<uint16_t> reaching;
    } cases[] = {
        {"a chain's middle", {{5, 6}, {6, 9}, {9, E12}}, 6, {5, 6}},
        {"a chain's first cluster", {{5, 6}, {6, 9}, {9, E12}}, 5, {5}},
        {"a loop back to the first cluster", {{5, 6}, {6, 7}, {7, 5}}, 6, {5, 6, 7}},
        {"a tail into a loop", {{3, 5}, {5, 6}, {6, 7}, {7, 6}}, 7, {3, 5, 6, 7}},
        {"two chains joining", {{3, 4}, {4, 8}, {10, 8}, {8, E12}}, 8, {3, 4, 8, 10}},
        {"a free cluster", {{5, 6}, {6, E12}}, 12, {12}},
        {"a cluster linking to itself", {{4, 4}}, 4, {4}},
        {"past the highest", {{5, 6}}, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FatTable fat = table(20, c.links);
        std::vector<uint8_t> reaches;
        // A cluster past the highest is no failure: the call still returns true and simply marks
        // nothing. The result is indexed by cluster number, so the loop below yields the clusters
        // in rising order, the order the expected lists use.
        ASSERT_TRUE(disk::clustersReaching(fat, c.cluster, reaches));
        std::vector<uint16_t> got;
        for (size_t k = 0; k < reaches.size(); ++k)
            if (reaches[k]) got.push_back(static_cast<uint16_t>(k));
        EXPECT_EQ(got, c.reaching);
    }
}

}  // namespace

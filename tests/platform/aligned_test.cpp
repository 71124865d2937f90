/*
 * Checks the disk buffer's alignment, zero filling, growth and move.
 */
#include "platform/aligned.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

TEST(AlignedBuffer, EveryBlockStartsOnA4KiBBoundaryAndIsZeroed) {
    for (size_t size : {size_t{1}, size_t{513}, size_t{4096}, size_t{65537}, size_t{262144}}) {
        plat::AlignedBuffer b;
        ASSERT_TRUE(b.allocate(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % plat::kDiskBufferAlign, 0u) << size;
        EXPECT_EQ(b.size(), size);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(b[i], 0) << size << " at " << i;
    }
}

TEST(AlignedBuffer, ReserveKeepsContentsWhenLargeEnoughAndMovesHandOver) {
    plat::AlignedBuffer b;
    ASSERT_TRUE(b.allocate(512));
    b[10] = 0x5A;
    ASSERT_TRUE(b.reserve(100));
    EXPECT_EQ(b[10], 0x5A);
    // 2048 exceeds the 512 held, so the block is replaced and the old contents are gone; the
    // smaller request above kept them.
    ASSERT_TRUE(b.reserve(2048));
    EXPECT_EQ(b.size(), 2048u);
    EXPECT_EQ(b[10], 0);
    plat::AlignedBuffer c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(c.size(), 2048u);
    // A size of zero succeeds and leaves the buffer empty, releasing what it held.
    ASSERT_TRUE(c.allocate(0));
    EXPECT_TRUE(c.empty());
}

}  // namespace

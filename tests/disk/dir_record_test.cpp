// Directory records as plain records: every byte of the 32 survives a
// decode and encode, whatever the record holds.
#include <gtest/gtest.h>

#include <cstring>

#include "disk/directory.h"

namespace {

// Checks the directory record codec by round trips: two 32-byte records are decoded and encoded
// again, directly and by way of the long-name view, and must come back byte for byte. Separate
// field checks then tie the values to their offsets, which round trips alone can't prove, since
// two swapped fields would swap back.
TEST(DirRecords, DecodeAndEncodeKeepAll32Bytes) {
    // Multi-byte fields are stored low byte first: 0x78, 0x56, 0x34, 0x12 at the end read as size
    // 0x12345678.
    uint8_t shortForm[32] = {'R', 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'T', 0x21, 0x18, 0x64,
                             0x00, 0x60, 0x21, 0x28, 0x22, 0x28, 0x01, 0x00, 0x10, 0x60, 0x23, 0x28,
                             0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    // The 0x0F at offset 11 is the attribute value that marks a long-name record; shortForm holds
    // 0x21 there.
    uint8_t longForm[32] = {0x41, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0xFF, 0xFF, 0x0F, 0x00, 0x9A, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
                            0xFF, 0xFF};
    for (const uint8_t* bytes : {static_cast<const uint8_t*>(shortForm), static_cast<const uint8_t*>(longForm)}) {
        disk::DirEntry e;
        disk::decodeDirEntry(bytes, e);
        uint8_t out[32];
        // Neither record contains 0xAA, so a byte the encoder leaves out shows up in the
        // comparison.
        std::memset(out, 0xAA, sizeof out);
        disk::encodeDirEntry(e, out);
        EXPECT_EQ(std::memcmp(out, bytes, 32), 0);
        // The long-name view of the same record, and back.
        disk::LongNameEntry l = disk::asLongName(e);
        std::memset(out, 0xAA, sizeof out);
        disk::encodeLongNameEntry(l, out);
        EXPECT_EQ(std::memcmp(out, bytes, 32), 0);
        disk::DirEntry back = disk::fromLongName(l);
        std::memset(out, 0xAA, sizeof out);
        disk::encodeDirEntry(back, out);
        EXPECT_EQ(std::memcmp(out, bytes, 32), 0);
    }
    disk::DirEntry e;
    disk::decodeDirEntry(shortForm, e);
    EXPECT_EQ(e.attributes, 0x21);
    EXPECT_EQ(e.reserved, 0x18);
    EXPECT_EQ(e.createFine, 0x64);
    EXPECT_EQ(e.createTime, 0x6000);
    EXPECT_EQ(e.createDate, 0x2821);
    EXPECT_EQ(e.accessDate, 0x2822);
    EXPECT_EQ(e.clusterHigh, 0x0001);
    EXPECT_EQ(e.time, 0x6010);
    EXPECT_EQ(e.date, 0x2823);
    EXPECT_EQ(e.firstCluster, 0x1234);
    EXPECT_EQ(e.size, 0x12345678u);
    disk::LongNameEntry l;
    disk::decodeLongNameEntry(longForm, l);
    EXPECT_EQ(l.order, 0x41);
    EXPECT_EQ(l.attributes, 0x0F);
    EXPECT_EQ(l.checksum, 0x9A);
    EXPECT_EQ(l.name1[0], 'a');
    EXPECT_EQ(l.firstCluster, 0);
}

}  // namespace

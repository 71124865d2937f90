// Where the FAT editor's Temp writes: a name that begins with '\' is a file
// on the drive being edited; a host path that names a mounted image is
// refused with the open failure's report before anything is opened.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fat_ops_rig.h"
#include "platform/files.h"
#include "screen/sjis.h"

namespace {

using opsrig::Ops;
namespace key = opsrig::key;

void temp(Ops& r, const char* name) {
    r.key(key::shiftF(2), key::shift);
    r.answer(name);
}

size_t driveFileSize(const char* path) {
    plat::File* f = plat::fileOpen(path, "rb");
    if (!f) return 0;
    std::vector<uint8_t> data(8192);
    const size_t n = plat::fileRead(f, data.data(), data.size());
    plat::fileClose(f);
    return n;
}

TEST(FatTempDestination, ABackslashNamesTheDriveBeingEdited) {
    for (const char* answer : {"\\CHAIN.TMP", "\\chain.tmp"}) {
        SCOPED_TRACE(answer);
        Ops r;
        temp(r, answer);
        r.runFat(5);  // the chain 5 -> 9 -> 7: three clusters of 1 KiB
        EXPECT_EQ(driveFileSize("A:\\CHAIN.TMP"), 3072u);
        EXPECT_TRUE(r.f.files.empty()) << "no host file: " << r.f.files.begin()->first;
        // The file's clusters are in the editor's table too.
        disk::FatTable onDisk;
        disk::readFat(r.drive, r.dp, onDisk);
        EXPECT_EQ(r.fat.entry, onDisk.entry);
    }
}

TEST(FatTempDestination, AMountedImageIsRefusedWithM25) {
    Ops r;
    r.f.files["d.img"].data.assign(2048, 0x22);
    r.f.mountedHostPaths = {"d.img"};
    temp(r, "d.img");
    r.runFat(5);
    EXPECT_EQ(r.boxText(24, 14, 30), SJS("テンポラリファイルがオープンで"));
    EXPECT_EQ(r.f.files["d.img"].data, std::vector<uint8_t>(2048, 0x22)) << "the image was not cut";
}

}  // namespace

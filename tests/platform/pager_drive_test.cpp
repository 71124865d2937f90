// The pager opens a file on a mounted drive through the file services.
#include <gtest/gtest.h>

#include "platform/fake.h"
#include "platform/files_support.h"
#include "screen/screen.h"
#include "support/fixtures.h"
#include "viewers/pager.h"
#include "viewers/screen_pattern.h"

namespace {

TEST(PagerOnDrive, ShowsReadmeOfTheMountedImage) {
    REQUIRE_IMAGE(img, "floppy144.img");
    plat::FakeScope scope;
    auto& f = scope.fake;
    filetest::mountImage(f, img);
    ASSERT_EQ(screen::startScreen(), screen::StartResult::ok);
    viewers::resetPager();
    viewtest::typeLine(f, "A:\\README.TXT");
    EXPECT_THROW(viewers::runPager(), plat::FakeKeysExhausted);
    int x0 = screen::originX;
    // Text mode: each CR LF comes in as one line end, marked by the arrow.
    EXPECT_EQ(f.textAt(x0, 1, 24), "FLOPPY144 fixture image\x1B");
    EXPECT_EQ(f.textAt(x0, 2, 20), "FAT12, 1.44 MB, 512-");
    EXPECT_EQ(f.textAt(x0, 0, 13), "A:\\README.TXT");
    viewers::resetPager();
}

}  // namespace

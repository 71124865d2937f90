// The fixture volumes the tests read (TORV_FIXTURES: the project's own set,
// or the shared one on the second pass) as the tools judge them: fsck.fat -n
// says what the manifest expects of each, and mtools reads every file back
// as the manifest describes it. A set that drifted from its manifest fails
// here before the screen tests mistake it for a fault of the program.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Volume {
    const char* image;
    unsigned long long offset;  // of the volume in the image
    int fsckExit;
    const char* fsckSays;  // a line fsck.fat must print, or ""
};

const Volume kVolumes[] = {
    {"floppy144.img", 0, 0, ""},
    {"floppy720.img", 0, 0, ""},
    {"fat16-32m.img", 0, 0, ""},
    {"fat16-1fat.img", 0, 0, ""},
    {"fat16-big-sector.img", 0, 0, ""},
    {"hdd-mbr.img", 1048576, 0, ""},
    {"sjis-5c.img", 0, 1, "Bad short file name"},
    {"corrupt-loop.img", 0, 1, "Circular cluster chain"},
    {"corrupt-crosslink.img", 0, 1, "share clusters"},
    {"lost-chain.img", 0, 1, "Reclaimed 5 unused clusters"},
};

bool toolsThere() { return fixtures::run("command -v fsck.fat >/dev/null && command -v mcopy >/dev/null") == 0; }

TEST(FixtureVolumes, FsckJudgesEachAsItsManifestSays) {
    if (!toolsThere()) {
        if (fixtures::inCi()) FAIL() << "fsck.fat or mtools missing in CI";
        GTEST_SKIP() << "fsck.fat or mtools missing";
    }
    for (const Volume& v : kVolumes) {
        SCOPED_TRACE(v.image);
        REQUIRE_IMAGE(path, v.image);
        std::string target = path;
        fixtures::TempFile cut(std::string("fixture-volume-") + v.image);
        if (v.offset) {
            // fsck.fat takes no offset: the volume is cut out first.
            ASSERT_EQ(fixtures::run("dd if=" + quote(path) + " of=" + quote(cut.path) + " bs=1M skip=" +
                                    std::to_string(v.offset >> 20) + " 2>/dev/null"),
                      0);
            target = cut.path;
        }
        std::string out;
        EXPECT_EQ(fixtures::run("fsck.fat -n " + quote(target) + " 2>&1", &out), v.fsckExit) << out;
        if (*v.fsckSays) {
            EXPECT_NE(out.find(v.fsckSays), std::string::npos) << out;
        }
        if (std::string(v.image) == "sjis-5c.img") {
            // Bad short names (fsck.fat does not know double-byte names) are
            // the only complaint: every other line is a name, a rename or
            // the summary.
            EXPECT_EQ(out.find("Reclaimed"), std::string::npos) << out;
            EXPECT_EQ(out.find("share clusters"), std::string::npos) << out;
            EXPECT_EQ(out.find("File size"), std::string::npos) << out;
        }
    }
}

TEST(FixtureVolumes, MtoolsReadsEveryFileAsItsManifestSays) {
    if (!toolsThere()) {
        if (fixtures::inCi()) FAIL() << "fsck.fat or mtools missing in CI";
        GTEST_SKIP() << "fsck.fat or mtools missing";
    }
    const std::string dir = fixtures::dir();
    ASSERT_FALSE(dir.empty()) << "no MANIFEST.json in the fixture directory";
    for (const Volume& v : kVolumes) {
        SCOPED_TRACE(v.image);
        std::string out;
        EXPECT_EQ(fixtures::run("python3 " + quote(std::string(TORV_SOURCE_DIR) + "/tests/disk/fixture_mtools.py") +
                                    " " + quote(dir + "/MANIFEST.json") + " " + v.image + " 2>&1",
                                &out),
                  0)
            << out;
    }
}

}  // namespace

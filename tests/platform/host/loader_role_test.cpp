/*
 * Packs command-line options and a descriptor number into one string, unpacks them and expects
 * both back unchanged. A malformed string has to be refused with the caller's variables left as
 * they were.
 */
#include "platform/host/loader_role.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoaderDriveTable, TheEditorGetsTheOptionsAndTheSampleDisk) {
    for (int fd : {-1, 0, 7, 123456}) {
        cmdline::Options in;
        cmdline::Mount m;
        m.path = "x;1:a.img";
        m.letter = 'C';
        m.partition = 2;
        in.mounts.push_back(m);
        in.drive = "c:";
        in.readOnly = true;
        cmdline::Options out;
        // Starts at a value that is not among the packed numbers, so the check below passes only
        // if unpack really wrote it.
        int got = -99;
        ASSERT_TRUE(loaderrole::unpack(loaderrole::pack(in, fd), out, got)) << fd;
        EXPECT_EQ(got, fd);
        ASSERT_EQ(out.mounts.size(), 1u);
        EXPECT_EQ(out.mounts[0].path, "x;1:a.img");
        EXPECT_EQ(out.mounts[0].letter, 'C');
        EXPECT_EQ(out.mounts[0].partition, 2);
        EXPECT_EQ(out.drive, "c:");
        EXPECT_TRUE(out.readOnly);
    }
}

TEST(LoaderDriveTable, ATableItDidNotMakeLeavesTheOutputsAlone) {
    const std::string options = cmdline::encode(cmdline::Options{});
    // Four entries put a bad prefix before valid options: empty, a letter, a lone minus and ten
    // digits. "12" has no separator.
    const std::string bad[] = {"", ";" + options, "x;" + options, "-;" + options, "12", "3;", "3;garbage",
                               "1234567890;" + options};
    for (const auto& t : bad) {
        cmdline::Options o;
        o.drive = "keep";
        int fd = 3;
        EXPECT_FALSE(loaderrole::unpack(t, o, fd)) << t;
        EXPECT_EQ(o.drive, "keep") << t;
        EXPECT_EQ(fd, 3) << t;
    }
}

}  // namespace

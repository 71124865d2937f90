/*
 * Checks the command-line parser on argument lists alone, with a fixed set of names standing in
 * for the disk. Each list goes through cmdline::parse, and the resulting Options are either
 * compared field by field or flattened to short strings by describe and flags, so that a table row
 * can state the whole outcome. Two tests also send the Options through encode and decode, which
 * must give back the same mounts. The last one searches the usage text for the option spellings.
 */
#include "platform/host/cmdline.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Files that "exist" for the parser in these cases.
bool fakeExists(const std::string& p) {
    // Each name here tips a choice in parse: "b" and "c:" would otherwise be read as a drive
    // argument, and "disk@2" as partition 2 of "disk". Names left out, such as x.img, are still
    // accepted as images, so parse does not demand that an image exists.
    static const std::set<std::string> files = {"a.img", "b", "disk@2", "c:"};
    return files.count(p) > 0;
}

struct Case {
    std::vector<std::string> args;
    // 0 for success, 2 for a usage error; with 2 the fields below are not compared.
    int status;
    std::string mounts;  // "L:path@N" per mount ('-' for the next free letter, '*' marks --sample), ' ' separated
    // Kept as typed, without folding case or dropping the colon: "B" stays "B" and "b:" stays
    // "b:".
    std::string drive;
    const char* flags;   // letters: r read-only, n no-loader, h help, v version
};

// Partition 0 means none was given and prints nothing. Path "disk@2" with partition 0 therefore
// gives the same text as path "disk" with partition 2; PartitionNumbersAfterTheImage compares the
// two fields separately.
std::string describe(const cmdline::Options& o) {
    std::string s;
    for (const auto& m : o.mounts) {
        if (!s.empty()) s += ' ';
        s += m.letter ? m.letter : '-';
        s += ':';
        if (m.sample) s += '*';
        s += m.path;
        if (m.partition) {
            s += '@';
            s += std::to_string(m.partition);
        }
    }
    return s;
}

// The letters come out in the fixed order r, n, h, v, whatever the argument order, so expected
// strings must follow it.
std::string flags(const cmdline::Options& o) {
    std::string f;
    if (o.readOnly) f += 'r';
    if (o.noLoader) f += 'n';
    if (o.help) f += 'h';
    if (o.version) f += 'v';
    return f;
}

TEST(CommandLine, PartitionNumbersAfterTheImage) {
    struct PartCase {
        const char* arg;
        const char* path;
        int partition;
    };
    const PartCase cases[] = {
        {"D=x.img@1", "x.img", 1},
        {"D=x.img@4", "x.img", 4},
        {"D=x.img@5", "x.img", 5},    // the first logical drive
        {"D=x.img@12", "x.img", 12},
        {"D=x.img@260", "x.img", 260},
        {"D=x.img@0", "x.img@0", 0},  // no partition 0: part of the name
        {"D=x.img@05", "x.img@05", 0},
        {"D=x.img@1000", "x.img@1000", 0},
        {"D=x.img@5a", "x.img@5a", 0},
        {"D=x.img@", "x.img@", 0},
        {"D=disk@2", "disk@2", 0},    // a file of that name exists
        {"D=a@b.img@6", "a@b.img", 6},
    };
    for (const PartCase& c : cases) {
        cmdline::Options o;
        std::string error;
        ASSERT_EQ(cmdline::parse({"--drive", c.arg}, fakeExists, o, error), 0) << c.arg << ": " << error;
        // Must stop the test on failure, because mounts[0] is read next.
        ASSERT_EQ(o.mounts.size(), 1u) << c.arg;
        EXPECT_EQ(o.mounts[0].path, c.path) << c.arg;
        EXPECT_EQ(o.mounts[0].partition, c.partition) << c.arg;
        // The loader hands them on unchanged.
        cmdline::Options back;
        // decode gets no exists callback, so the text itself has to carry the split parse settled
        // on: disk@2 must come back whole, with partition 0.
        ASSERT_TRUE(cmdline::decode(cmdline::encode(o), back)) << c.arg;
        EXPECT_EQ(back.mounts[0].path, c.path) << c.arg;
        EXPECT_EQ(back.mounts[0].partition, c.partition) << c.arg;
    }
}

TEST(CommandLine, ParsesImagesDrivesAndOptions) {
    // In {"a.img", "b", "c"} only "c" is last, and the fake files hold "c:" but not "c", so it
    // becomes the drive. Letters given to --drive are folded to upper case, which is why A=
    // followed by a= is a duplicate.
    const Case cases[] = {
        {{}, 0, "", "", ""},
        {{"a.img"}, 0, "-:a.img", "", ""},
        {{"a.img", "x.img"}, 0, "-:a.img -:x.img", "", ""},
        // The drive argument: last, a letter or digit with an optional ':'.
        {{"a.img", "b:"}, 0, "-:a.img", "b:", ""},
        {{"a.img", "B"}, 0, "-:a.img", "B", ""},
        {{"1"}, 0, "", "1", ""},
        {{"a.img", "b", "c"}, 0, "-:a.img -:b", "c", ""},
        // ...unless a file of that name exists: then it is an image.
        {{"a.img", "b"}, 0, "-:a.img -:b", "", ""},
        {{"c:"}, 0, "-:c:", "", ""},
        // Only the last argument can be the drive.
        {{"d", "a.img"}, 0, "-:d -:a.img", "", ""},
        {{"a.img", "bc"}, 0, "-:a.img -:bc", "", ""},
        {{"a.img", "b:x"}, 0, "-:a.img -:b:x", "", ""},
        {{"--drive", "C=a.img", "b:"}, 0, "C:a.img", "b:", ""},
        {{"--drive=c=a.img@2"}, 0, "C:a.img@2", "", ""},
        {{"--drive", "D=disk@2"}, 0, "D:disk@2", "", ""},  // an existing file named so
        {{"--drive", "D=x.img@5"}, 0, "D:x.img@5", "", ""},
        {{"a.img", "--read-only", "--no-loader"}, 0, "-:a.img", "", "rn"},
        {{"--sample", "new.img"}, 0, "-:*new.img", "", ""},
        {{"--sample=new.img", "a.img"}, 0, "-:*new.img -:a.img", "", ""},
        {{"--help"}, 0, "", "", "h"},
        {{"-h"}, 0, "", "", "h"},
        {{"--version"}, 0, "", "", "v"},
        {{"--", "--read-only"}, 0, "-:--read-only", "", ""},
        {{"-"}, 0, "-:-", "", ""},
        // Usage errors.
        {{"--drive", "A=a.img", "--drive", "a=b"}, 2, "", "", ""},
        {{"--drive", "1=a.img"}, 2, "", "", ""},
        {{"--drive", "A:a.img"}, 2, "", "", ""},
        {{"--drive", "A="}, 2, "", "", ""},
        {{"--drive"}, 2, "", "", ""},
        {{"--sample"}, 2, "", "", ""},
        {{"--bogus"}, 2, "", "", ""},
        {{"-x", "a.img"}, 2, "", "", ""},
        {{"--read-only=yes"}, 2, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        cmdline::Options o;
        std::string error;
        int status = cmdline::parse(c.args, fakeExists, o, error);
        EXPECT_EQ(status, c.status) << joined << error;
        // A refused command line must explain itself; its Options are not looked at.
        if (status != 0) {
            EXPECT_FALSE(error.empty()) << joined;
            continue;
        }
        EXPECT_EQ(describe(o), c.mounts) << joined;
        EXPECT_EQ(o.drive, c.drive) << joined;
        EXPECT_EQ(flags(o), c.flags) << joined;
    }
}

TEST(CommandLine, OptionsSurviveEncoding) {
    cmdline::Options o;
    std::string error;
    // The paths hold a colon and a newline, so the encoding cannot rely on either to end a field.
    // "d:" is last and not among the fake files, hence the drive.
    ASSERT_EQ(cmdline::parse({"--read-only", "--drive", "C=a.img@2", "--sample", "new:9.img", "b", "x\ny:z", "d:"},
                             fakeExists, o, error),
              0);
    std::string text = cmdline::encode(o);
    cmdline::Options back;
    ASSERT_TRUE(cmdline::decode(text, back));
    EXPECT_EQ(describe(back), describe(o));
    // The literal is needed as well: comparing back with o alone would also pass if parse had
    // filled both wrongly.
    EXPECT_EQ(describe(back), "C:a.img@2 -:*new:9.img -:b -:x\ny:z");
    EXPECT_EQ(back.drive, "d:");
    EXPECT_EQ(flags(back), "r");
    // Anything cut short or altered is refused.
    for (size_t cut = 0; cut < text.size(); ++cut) EXPECT_FALSE(cmdline::decode(text.substr(0, cut), back)) << cut;
    // decode must account for the whole text, so one extra character at the end is refused too.
    EXPECT_FALSE(cmdline::decode(text + "x", back));
    EXPECT_FALSE(cmdline::decode("", back));
}

TEST(CommandLine, UsageNamesEveryOption) {
    // Only the presence of each spelling is checked, not its order or the wording around it.
    std::string u = cmdline::usage();
    for (const char* opt : {"--drive X=IMAGE[@N]", "--read-only", "--sample FILE", "--help", "--version", "[DRIVE]",
                            "--geometry LAYOUT", "--find-geometry IMAGE"})
        EXPECT_NE(u.find(opt), std::string::npos) << opt;
}

}  // namespace

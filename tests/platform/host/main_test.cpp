// The binary's own exits, before it takes the terminal.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/fixtures.h"

namespace {

struct RunResult {
    int status;
    std::string output;
};

// The shell parses args as written, so a caller must quote paths itself. Standard error is merged
// into output, which lets one search find usage text and error messages alike, and standard input
// is /dev/null so that a run cannot wait for typed input.
RunResult torv(const std::string& args) {
    RunResult r;
    r.status = fixtures::run(std::string("'") + TORV_BINARY + "' " + args + " 2>&1 </dev/null", &r.output);
    return r;
}

TEST(TorvBinary, ExitStatusesOfTheCommandLine) {
    std::string dir = testing::TempDir() + "torv-main-" + std::to_string(::getpid());
    std::string existing = dir + "-existing.img";
    // The temporary stream closes at the end of this statement, so the byte is on disk before the
    // binary looks at the file.
    std::ofstream(existing) << "x";
    // Each text in shows must occur somewhere in the output. The table expects 2 for a bad command
    // line and 1 for an image that cannot be used; A= and a= count as the same drive.
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> shows;
    } cases[] = {
        {"--help", 0, {"usage: torv [OPTIONS] [IMAGE ...] [DRIVE]", "--read-only"}},
        {"--version", 0, {"torv " TORV_VERSION}},
        {"--bogus", 2, {"unknown option --bogus", "usage:"}},
        {"--drive A=x.img --drive a=y.img", 2, {"drive A: given twice", "usage:"}},
        {"'" + dir + "-missing.img'", 1, {dir + "-missing.img", "No such file or directory"}},
        {"--sample '" + existing + "'", 1, {existing, "exists"}},
    };
    for (const Case& c : cases) {
        RunResult r = torv(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        for (const std::string& s : c.shows) EXPECT_NE(r.output.find(s), std::string::npos) << c.args << ": " << s << "\n" << r.output;
    }
    // The --sample run was given this existing file, so its content must have survived the
    // refusal.
    std::ifstream in(existing);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "x");
    ::unlink(existing.c_str());
}

// --version names the commit the binary was built from (as the build noted
// it: HEAD or, after a later commit, one of its ancestors), and "unknown"
// for a tree outside a git checkout.
TEST(TorvBinary, VersionNamesTheBuildsCommit) {
    std::string head;
    const bool git = fixtures::run(std::string("git -C '") + TORV_SOURCE_DIR + "' rev-parse HEAD 2>/dev/null",
                                   &head) == 0 && !head.empty();
    RunResult r = torv("--version");
    EXPECT_EQ(r.status, 0);
    const std::string prefix = "torv " TORV_VERSION " (commit ";
    ASSERT_EQ(r.output.compare(0, prefix.size(), prefix), 0) << r.output;
    // Needed before the substr calls below: an output ending right after the prefix would make
    // size - prefix - 2 wrap round to a huge length.
    ASSERT_GE(r.output.size(), prefix.size() + 2);
    ASSERT_EQ(r.output.substr(r.output.size() - 2), ")\n") << r.output;
    const std::string commit = r.output.substr(prefix.size(), r.output.size() - prefix.size() - 2);
    if (!git) {
        EXPECT_EQ(commit, "unknown");
    } else {
        ASSERT_EQ(commit.size(), 12u) << commit;
        EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
        std::string ignored;
        // With --is-ancestor, git exits 0 when the commit is HEAD itself or one of its ancestors,
        // so a binary built before the latest commit still passes.
        EXPECT_EQ(fixtures::run(std::string("git -C '") + TORV_SOURCE_DIR + "' merge-base --is-ancestor " + commit +
                                    " HEAD 2>/dev/null",
                                &ignored),
                  0)
            << commit << " is no commit of this checkout";
    }

    const std::string dir = testing::TempDir() + "torv-commit-" + std::to_string(::getpid());
    const std::string out = dir + "/commit.h";
    std::string ignored;
    // Runs the commit script on an empty directory, which stands for a tree outside git as long as
    // the temp directory is not inside a checkout. The -D definitions must come before -P for the
    // script to see them.
    ASSERT_EQ(fixtures::run("mkdir -p '" + dir + "' && cmake -DSRC='" + dir + "' -DOUT='" + out + "' -P '" +
                                TORV_SOURCE_DIR + "/cmake/commit.cmake'",
                            &ignored),
              0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "#define TORV_COMMIT \"unknown\"");
    fixtures::run("rm -rf '" + dir + "'", &ignored);
}

}  // namespace

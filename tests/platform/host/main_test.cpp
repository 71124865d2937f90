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

RunResult torv(const std::string& args) {
    RunResult r;
    r.status = fixtures::run(std::string("'") + TORV_BINARY + "' " + args + " 2>&1 </dev/null", &r.output);
    return r;
}

TEST(TorvBinary, ExitStatusesOfTheCommandLine) {
    std::string dir = testing::TempDir() + "torv-main-" + std::to_string(::getpid());
    std::string existing = dir + "-existing.img";
    std::ofstream(existing) << "x";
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
    std::ifstream in(existing);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "x");
    ::unlink(existing.c_str());
}

// --version names the commit the binary was built from, and "unknown" for
// a tree outside a git checkout.
TEST(TorvBinary, VersionNamesTheBuildsCommit) {
    std::string head;
    const bool git = fixtures::run(std::string("git -C '") + TORV_SOURCE_DIR + "' rev-parse --short=12 HEAD 2>/dev/null",
                                   &head) == 0 && !head.empty();
    if (!head.empty() && head.back() == '\n') head.pop_back();
    RunResult r = torv("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "torv " TORV_VERSION " (commit " + (git ? head : std::string("unknown")) + ")\n");

    const std::string dir = testing::TempDir() + "torv-commit-" + std::to_string(::getpid());
    const std::string out = dir + "/commit.h";
    std::string ignored;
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

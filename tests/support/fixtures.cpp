/*
 * Puts the program's modules back to their starting state before each test, and gives the tests
 * their files, commands and temporary paths. The reset is hooked into GoogleTest by a listener
 * that is registered during static initialization, so no test has to ask for it. The lookups take
 * a directory from an environment variable, or from the build when that is unset or empty. A file
 * that cannot be opened is reported as an empty path, which callers have to check.
 */
#include "support/fixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "directory/directory_editor.h"
#include "fat/fat_ops.h"
#include "platform/host/drives.h"
#include "platform/host/journal.h"
#include "screen/screen.h"
#include "sector/editor_state.h"
#include "shell/main_menu.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace fixtures {

namespace {

// Every test starts from the state the program starts in, whatever the test
// before it left in the modules' state and test seams: in one process (the
// single-process run of the suite) a seam one test sets would otherwise
// reach the next.
class ModuleStateReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { resetModuleState(); }
};

// GoogleTest takes ownership of the listener. It is called before the test's fixture is
// constructed, so the reset cannot undo what SetUp prepares.
[[maybe_unused]] const bool kResetInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ModuleStateReset);
    return true;
}();

}  // namespace

void resetModuleState() {
    hostdrives::resetState();
    hostjournal::resetState();
    screen::resetState();
    fat::resetSeams();
    sector::resetGlobals();
    viewers::resetPager();
    viewers::forgetHelpFile();
    directory::setShellServices(directory::ShellServices{});
    shell::resetState();
}

// The directory counts as found only if its MANIFEST.json can be opened.
std::string dir() {
    const char* env = std::getenv("TORV_FIXTURES");
    std::string d = env && *env ? env : TORV_FIXTURES_DIR;
    std::ifstream probe(d + "/MANIFEST.json");
    return probe ? d : std::string();
}

std::string image(const std::string& name) {
    std::string d = dir();
    if (d.empty()) return {};
    std::string p = d + "/" + name;
    std::ifstream probe(p);
    return probe ? p : std::string();
}

// Not probed, unlike dir(): the path comes back even if nothing is there.
std::string testImagesDir() {
    const char* env = std::getenv("TORV_TEST_IMAGES");
    return env && *env ? env : TORV_TEST_IMAGES_DIR;
}

std::string testImage(const std::string& name) {
    std::string p = testImagesDir() + "/" + name;
    std::ifstream probe(p);
    return probe ? p : std::string();
}

// Opening at the end makes tellg() the file's size. An empty result can mean an empty file as well
// as a failed open or read.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<unsigned char> data(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) return {};
    return data;
}

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Appends to out without clearing it. The output is read to its end even when out is null, so that
// the command is not stopped by a full or closed pipe. -1 means that it could not be started or
// did not exit normally.
int run(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        if (out) out->append(buf.data(), n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only the path is made, not the file. The process id keeps test processes running side by side
// apart; within one process the names must differ.
TempFile::TempFile(const std::string& name)
    : path(::testing::TempDir() + name + "-" + std::to_string(::getpid())) {}

TempFile::~TempFile() { std::remove(path.c_str()); }

}  // namespace fixtures

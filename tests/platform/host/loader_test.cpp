/*
 * Exercises how a command tail becomes a host shell command, how a child takes over the shared
 * area named in an environment variable, and how the loader starts an editor, runs its command and
 * starts it again. The loop tests mostly use a shell script as the editor; it reads and writes the
 * area through its inherited descriptor and logs each start, so the sequence can be read from a
 * file afterwards. In the test process itself, environment changes go through EnvGuard, which
 * undoes them when the test ends.
 */
#include "platform/host/loader.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/loader.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
    // A null value clears the variable. The old state is saved on each call, so setting one name
    // twice leaves two entries.
    void set(const char* name, const char* value) {
        remember(name);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard() {
        // Runs backwards so that a name set twice ends on its oldest value: TAIL, set by LoaderRun
        // and again by a test, gets back what it held before both.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second.has) {
                setenv(it->first.c_str(), it->second.value.c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    struct Old {
        // Tells an unset variable from one set to the empty string, which value alone cannot do.
        bool has;
        std::string value;
    };
    void remember(const char* name) {
        const char* v = std::getenv(name);
        // The text is copied at once because a later setenv or unsetenv may invalidate the pointer
        // from getenv.
        saved_.emplace_back(name, Old{v != nullptr, v ? v : ""});
    }
    std::vector<std::pair<std::string, Old>> saved_;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/torv-loader-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error_code a failed removal is ignored; thrown out of a destructor it would end
        // the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HostInterpreter, CommandTailBecomesTheShellsDashC) {
    struct Case {
        const char* comspec;
        const char* shell;
        std::string tail;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {nullptr, nullptr, "/CQAPU A:\r", {"/bin/sh", "-c", "QAPU A:"}},
        {nullptr, "/bin/bash", "/CQAPU A:\r", {"/bin/bash", "-c", "QAPU A:"}},
        {"/bin/dash", "/bin/bash", "/C echo hi", {"/bin/dash", "-c", " echo hi"}},
        {"", "/bin/bash", "/cdir", {"/bin/bash", "-c", "dir"}},  // an empty COMSPEC counts as unset
        {nullptr, nullptr, "\r", {"/bin/sh"}},                   // empty tail: interactive
        {nullptr, nullptr, "", {"/bin/sh"}},
        {nullptr, nullptr, "/C  \r", {"/bin/sh"}},
        {nullptr, nullptr, "/Cecho \x83\x41\r", {"/bin/sh", "-c", "echo ア"}},  // code page 932 to UTF-8
    };
    for (const auto& c : cases) {
        EnvGuard env;
        env.set("COMSPEC", c.comspec);
        env.set("SHELL", c.shell);
        EXPECT_EQ(hostloader::interpreterCommand(c.tail), c.args) << c.tail;
    }
}

TEST(HostInterpreter, RunsTheCommandAndReportsOneThatCannotStart) {
    TempDir dir;
    EnvGuard env;
    env.set("COMSPEC", nullptr);
    env.set("SHELL", "/bin/sh");
    std::string out = dir / "out";
    // The two bytes are ア in code page 932, so the file shows that the tail is converted before
    // the shell sees it, and the 3 shows that the shell's own status comes back.
    std::string tail = "/Cprintf '%s' \x83\x41 > '" + out + "'; exit 3";
    EXPECT_EQ(hostloader::runInterpreter(tail.c_str()), 3);
    EXPECT_EQ(slurp(out), "ア");

    env.set("COMSPEC", "/nonexistent/command.com");
    EXPECT_EQ(hostloader::runInterpreter("/Cecho hi"), -1);
}

// Runs body in a child process whose parent is this test; returns its exit status.
template <typename F>
int inChild(F body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and the stdio buffers the child copied from the test, which
    // would otherwise run or be printed twice.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives 100 plus its number, 111 for signal 11, away from the small codes
    // the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(HostLoaderArea, AcceptedOnlyFromTheParentThatHandedItOver) {
    int fd = memfd_create("test-link", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    // The mapping has to be MAP_SHARED: with a private one the child's write to 0x184 would not
    // show here.
    auto* p = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(p, MAP_FAILED);
    std::memcpy(p + 0x160, "TORV.COM", 8);
    // The length 5 as four bytes, lowest first, then the text: 4 + 5 = 9 bytes are copied, without
    // the literal's closing null.
    const char table[] = "\x05\0\0\0drive";
    std::memcpy(p + hostloader::kDriveTable, table, 9);

    struct Case {
        const char* what;
        bool rightParent;
        bool signature;
        int expected;  // 0 accepted, 1 refused
    };
    const Case cases[] = {
        {"the loader's own area", true, true, 0},
        {"another process's pid", false, true, 1},
        {"no signature", true, false, 1},
    };
    for (const auto& c : cases) {
        std::memcpy(p + 0x160, c.signature ? "TORV.COM" : "XXXX.COM", 8);
        // getpid runs before the fork, so it is the pid the child sees as its parent.
        pid_t parent = c.rightParent ? getpid() : 1;
        // The status tells the failures apart: 1 refused, 2 variable still set, 3 wrong size or
        // not marked as started by the loader, 4 wrong drive table. The variable is checked first,
        // so it has to be gone after a refusal too.
        int status = inChild([&] {
            std::string v = std::to_string(fd) + ":" + std::to_string(parent);
            setenv(hostloader::kLinkVariable, v.c_str(), 1);
            size_t size = 0;
            uint8_t* area = hostloader::parentArea(&size);
            if (std::getenv(hostloader::kLinkVariable)) return 2;  // must not leak to what the editor starts
            if (!area) return 1;
            if (size != 4096 || !hostloader::startedByLoader()) return 3;
            if (hostloader::handedDriveTable() != "drive") return 4;
            area[0x184] = 9;  // shared with the loader
            return 0;
        });
        EXPECT_EQ(status, c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(p[0x184], 9);
        }
        // Clears the byte so that one case's write cannot satisfy the next.
        p[0x184] = 0;
    }
    EXPECT_EQ(inChild([] {
                  unsetenv(hostloader::kLinkVariable);
                  return hostloader::parentArea(nullptr) ? 1 : 0;
              }),
              0);
    munmap(p, 4096);
    close(fd);
}

// An editor stand-in: a shell script that records each start (the start
// flag and the state block it finds), and on its first start asks for a
// command the way the editor does.
const char kEditorScript[] = R"(#!/bin/sh
fd=${TORV_LINK%%:*}
area=/proc/self/fd/$fd
flag=$(od -An -tu1 -j 388 -N1 "$area" | tr -d ' ')
state=$(od -An -c -j 520 -N4 "$area" | tr -d ' ')
printf 'start %s %s %s\n' "$flag" "$state" "$*" >> "$LOG"
case "$MODE" in
kill) kill -9 $$ ;;
esac
if [ "$flag" = 0 ]; then
  printf 'KEEP' | dd of="$area" bs=1 seek=520 conv=notrunc 2>/dev/null
  printf "$TAIL" | dd of="$area" bs=1 seek=128 conv=notrunc 2>/dev/null
  printf '\002' | dd of="$area" bs=1 seek=388 conv=notrunc 2>/dev/null
  exit 0
fi
exit 5
)";

// Holds what one runLoader call needs. The script's decimal offsets are places in the shared area:
// 388 is 0x184, the start and run flag, 128 is 0x80, the command tail, and 520 is 0x208, the state
// block.
struct LoaderRun {
    TempDir dir;
    EnvGuard env;
    // Built from dir, so dir has to stay declared above it.
    std::string log = dir / "log";
    std::string out = dir / "out";
    hostloader::LoaderSetup setup;

    LoaderRun(const char* mode, const std::string& tail) {
        std::string script = dir / "editor.sh";
        // The temporary stream closes at the end of the statement; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream(script) << kEditorScript;
        fs::permissions(script, fs::perms::owner_all);
        env.set("LOG", log.c_str());
        env.set("MODE", mode);
        env.set("TAIL", tail.c_str());
        env.set("COMSPEC", nullptr);
        env.set("SHELL", "/bin/sh");
        env.set(hostloader::kLinkVariable, nullptr);
        setup.editorPath = script;
        setup.editorArgs = {"torv", "B:"};
        setup.ownPath = "/usr/bin/torv";
    }
};

TEST(HostLoader, RunsTheCommandTailThenRestartsTheEditorWithTheStateKept) {
    LoaderRun run("", "");
    // "/C" + the command + CR, the length in front, as the editor writes it.
    std::string command = "echo hello > '" + run.out + "'";
    char len[8];
    // The length goes out as an octal escape for the script's printf. It counts "/C" but not the
    // CR: a command of 20 characters gives 22, written \026. Three fixed digits keep the text
    // behind it from joining the number.
    std::snprintf(len, sizeof len, "\\%03o", static_cast<unsigned>(2 + command.size()));
    run.env.set("TAIL", (std::string(len) + "/C" + command + "\\r").c_str());
    EXPECT_EQ(hostloader::runLoader(run.setup), 5);
    EXPECT_EQ(slurp(run.out), "hello\n");
    // First start flag 0, the restart neither 0 nor 2, the state block kept,
    // the same arguments both times.
    EXPECT_EQ(slurp(run.log), R"(start 0 \0\0\0\0 B:
start 1 KEEP B:
)");
}

TEST(HostLoader, AnExitWithoutTheRunFlagEndsTheLoaderWithTheEditorsStatus) {
    LoaderRun run("", "");
    // This shell never touches the area, so no run flag is set and its status ends the loop after
    // one start.
    run.setup.editorPath = "/bin/sh";
    run.setup.editorArgs = {"sh", "-c", "exit 7"};
    EXPECT_EQ(hostloader::runLoader(run.setup), 7);
}

TEST(HostLoader, EditorKilledByASignalEndsTheLoaderNonZero) {
    LoaderRun run("kill", "");
    // The script logs its start and then kills itself with signal 9, which gives 137; the single
    // log line shows that no restart followed.
    EXPECT_EQ(hostloader::runLoader(run.setup), 128 + 9);
    EXPECT_EQ(slurp(run.log), R"(start 0 \0\0\0\0 B:
)");
}

TEST(HostLoader, AnEditorThatCannotStartEndsTheLoaderWithStatusOne) {
    LoaderRun run("", "");
    run.setup.editorPath = "/nonexistent/torv";
    EXPECT_EQ(hostloader::runLoader(run.setup), 1);
}

}  // namespace

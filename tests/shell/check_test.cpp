// torv --check on damaged volumes: what it reports on each image of
// tests/images/mk-check.sh, its exit statuses, and its findings against
// fsck.fat -n's on the same images and on the corrupt fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

// Runs the torv binary with --check through the shell and judges it by its exit status and printed
// text. runCheck splits the output into lines and kindOf cuts a line down to its kind, so a run
// can be compared as a bag of kinds with kCases. The same images then go through fsck.fat: runFsck
// turns its messages into findings by way of kFsckKinds, and compareWithFsck looks for a --check
// line to answer each one that kDifferences does not excuse.
struct CheckRun {
    int status = -1;
    std::vector<std::string> lines;
};

// env stands in front of the command, where the shell takes NAME=value as a setting for that run
// alone. Standard error is merged into the output, so an error message counts as a line and spoils
// a comparison that expects none.
CheckRun runCheck(const std::string& image, const std::string& env = {}) {
    CheckRun r;
    std::string out;
    int raw = fixtures::run(env + " '" TORV_BINARY "' --check '" + image + "' 2>&1", &out);
    r.status = raw;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

std::string sha256(const std::string& path) {
    std::string out;
    fixtures::run("sha256sum '" + path + "' | cut -c1-64", &out);
    return out;
}

// The kind of a --check line: the text before its first ':'.
std::string kindOf(const std::string& line) {
    // The summary has a count but no colon: without this case its kind would be the whole text,
    // "FAT copies differ in 3 entries", and change with the count. Any other line without a colon
    // is kept whole, since find gives npos.
    if (line.rfind("FAT copies differ in", 0) == 0) return "FAT copies summary";
    return line.substr(0, line.find(':'));
}

std::multiset<std::string> kinds(const CheckRun& r) {
    std::multiset<std::string> k;
    for (const std::string& l : r.lines) k.insert(kindOf(l));
    return k;
}

bool haveTools() { return fixtures::run("command -v fsck.fat >/dev/null && command -v sha256sum >/dev/null") == 0; }

// A macro because FAIL and GTEST_SKIP return from the function they stand in; inside a helper they
// would end only the helper and the test would go on. In CI a missing tool is a failure, so the
// comparisons cannot drop out unnoticed.
#define REQUIRE_TOOLS()                                                          \
    if (!haveTools()) {                                                          \
        if (fixtures::inCi()) FAIL() << "fsck.fat or sha256sum missing in CI";  \
        GTEST_SKIP() << "fsck.fat not installed";                                \
    }

// ---- What --check reports on each damage ---------------------------------------

struct Expected {
    const char* name;  // check-12-NAME.img and check-16-NAME.img
    std::multiset<std::string> kinds;
    const char* mustContain;  // a line (or its start) that must be there, ASCII
};

// One damage often gives several findings. In pastend the bad link ends the chain of \BIG.BIN at
// cluster 5, so the size no longer agrees with the chain and the clusters behind the break belong
// to no file: bad link, size mismatch, lost chain. A text that stops early, as this row's does
// before the link's target, accepts any number there.
const Expected kCases[] = {
    {"clean", {}, nullptr},
    {"lost", {"lost chain", "lost chain"}, "lost chain: cluster "},
    {"cross", {"cross-link", "size mismatch"}, "cross-link: cluster 5 claimed by \\BIG.BIN and \\DIR\\A.TXT"},
    {"loop", {"loop", "size mismatch", "lost chain"}, "loop: \\BIG.BIN: chain loops back to cluster 4"},
    {"pastend", {"bad link", "size mismatch", "lost chain"}, "bad link: \\BIG.BIN: cluster 5 links to "},
    {"tofree", {"free cluster in chain", "size mismatch", "lost chain"}, "free cluster in chain: \\BIG.BIN"},
    {"tobad", {"bad cluster in chain", "size mismatch", "lost chain"}, "bad cluster in chain: \\BIG.BIN"},
    {"sizebig", {"size mismatch"}, "size mismatch: \\C.BIN: size 5000 bytes, chain of 3 clusters"},
    {"sizesmall", {"size mismatch"}, "size mismatch: \\DIR\\A.TXT: size 100 bytes, chain of 3 clusters"},
    {"fc1", {"bad first cluster"}, "bad first cluster: \\README.TXT: first cluster 1"},
    {"fcpast", {"bad first cluster"}, "bad first cluster: \\README.TXT: first cluster "},
    {"badname", {"bad name"}, "bad name: \\DIR\\SUB\\B<.TXT"},
    {"lfnsum", {"long name checksum"}, "long name checksum: \\LONGFI~1.TXT: checksum D5, the short name gives D4"},
    {"lfnorder", {"long name order"}, "long name order: \\LONGFI~1.TXT"},
    {"copies",
     {"FAT copies differ", "FAT copies differ", "FAT copies differ", "FAT copies summary"},
     "FAT copies differ in 3 entries"},
    {"dirloop", {"cross-link", "lost chain", "lost chain"}, "cross-link: cluster 12 claimed by \\DIR and \\DIR\\SUB"},
    {"dot", {"bad dot record"}, "bad dot record: \\DIR\\SUB: the '.' record"},
    {"dotdot", {"bad dot record"}, "bad dot record: \\DIR\\SUB: the '..' record"},
    {"dirsize", {"bad size"}, "bad size: \\DIR: directory with size 1234"},
    {"combined",
     {"lost chain", "cross-link", "size mismatch", "size mismatch", "bad name", "long name checksum",
      "FAT copies differ", "FAT copies differ", "FAT copies differ", "FAT copies summary"},
     "cross-link: cluster 5 claimed by \\BIG.BIN and \\DIR\\A.TXT"},
    {"combined2",
     {"free cluster in chain", "size mismatch", "bad first cluster", "long name order", "lost chain", "lost chain",
      "lost chain"},
     "long name order: \\LONGFI~1.TXT"},
};

TEST(CheckCommand, ReportsEachDamageAloneAndTogether) {
    REQUIRE_TOOLS();
    for (const char* bits : {"12", "16"}) {
        for (const Expected& c : kCases) {
            const std::string name = std::string("check-") + bits + "-" + c.name + ".img";
            SCOPED_TRACE(name);
            REQUIRE_TEST_IMAGE(image, name);
            const std::string before = sha256(image);
            CheckRun r = runCheck(image);
            EXPECT_EQ(r.status, c.kinds.empty() ? 0 : 1);
            EXPECT_EQ(kinds(r), c.kinds);
            if (c.mustContain) {
                const std::string want = c.mustContain;
                EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end(),
                                        [&](const std::string& l) { return l.rfind(want, 0) == 0; }))
                    << want;
            }
            EXPECT_EQ(sha256(image), before) << "--check wrote to the image";
        }
    }
}

// Sound volumes give nothing (sjis-5c.img's names are valid Shift-JIS; an
// MBR image checks each of its FAT partitions).
TEST(CheckCommand, SoundFixturesAreClean) {
    for (const char* name : {"floppy144.img", "floppy720.img", "fat16-32m.img", "fat16-1fat.img",
                             "fat16-big-sector.img", "hdd-mbr.img", "sjis-5c.img"}) {
        SCOPED_TRACE(name);
        REQUIRE_IMAGE(image, name);
        CheckRun r = runCheck(image);
        EXPECT_EQ(r.status, 0);
        // The message is evaluated only when the assertion fails, which is when lines has a front;
        // a passing run never calls front() on the empty vector.
        EXPECT_TRUE(r.lines.empty()) << r.lines.front();
    }
}

TEST(CheckCommand, CountsTheLostClustersAndNamesEveryCopyDifference) {
    REQUIRE_TEST_IMAGE(lost, "check-12-lost.img");
    CheckRun r = runCheck(lost);
    // Four clusters linked at the top of the free space, one alone below.
    EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "lost chain: cluster 2837, 4 clusters"), r.lines.end());
    EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "lost chain: cluster 2829, 1 cluster"), r.lines.end());
    REQUIRE_TEST_IMAGE(copies, "check-16-copies.img");
    r = runCheck(copies);
    // The whole vector is compared, which fixes the order too: entries ascending, then the
    // summary, whose count is the number of entry lines before it.
    const std::vector<std::string> want = {"FAT copies differ: entry 4: copy 1 0005, copy 2 FFFF",
                                           "FAT copies differ: entry 8046: copy 1 0000, copy 2 FFFF",
                                           "FAT copies differ: entry 8047: copy 1 0000, copy 2 0123",
                                           "FAT copies differ in 3 entries"};
    EXPECT_EQ(r.lines, want);
}

// Pins the four statuses: 0 nothing found, 1 findings, 2 wrong arguments, 3 nothing that can be
// read as a FAT volume. One unreadable FAT copy is a finding; losing both leaves no FAT to check
// and gives 3.
TEST(CheckCommand, ExitStatuses) {
    REQUIRE_TEST_IMAGE(clean, "check-12-clean.img");
    struct Case {
        const char* what;
        std::string args;
        std::string env;
        int status;
    };
    fixtures::TempFile zeros("check-zeros.img");
    fixtures::run("head -c 1474560 /dev/zero > '" + zeros.path + "'");
    const Case cases[] = {
        {"no image", "", "", 2},
        {"two images", "'" + clean + "' '" + clean + "'", "", 2},
        {"a drive argument", "'" + clean + "' b:", "", 2},
        {"a value", "--check=yes '" + clean + "'", "", 2},
        {"a missing file", "/nonexistent/x.img", "", 3},
        {"no FAT volume", "'" + zeros.path + "'", "", 3},
        {"both FAT copies unreadable", "'" + clean + "'", "TORV_BAD_SECTORS=A:1-18", 3},
        {"copy 1 unreadable", "'" + clean + "'", "TORV_BAD_SECTORS=A:3", 1},
        {"clean", "'" + clean + "'", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        const std::string cmd = c.env + " '" TORV_BINARY "' " +
                                (c.args.rfind("--check", 0) == 0 ? c.args : "--check " + c.args) + " 2>&1";
        EXPECT_EQ(fixtures::run(cmd, &out), c.status) << out;
        // Holds for the present table, where the unreadable copy 1 is the one case with status 1;
        // another such case would need its own text here.
        if (c.status == 1) {
            EXPECT_NE(out.find("FAT copy 1 cannot be read"), std::string::npos) << out;
        }
    }
}

// ---- Against fsck.fat -n --------------------------------------------------------

// fsck.fat's messages by kind, with the --check kinds that name the same
// problem. A "File size" message is fsck.fat measuring a chain it has just
// cut at a fault; --check names the fault itself (and the size only when the
// chain as the FAT holds it disagrees), so a fault on the same file covers it.
struct FsckKind {
    const char* text;     // as fsck.fat prints it
    const char* kind;     // its name here
    // One line of any of these kinds is enough. An empty list can never be met, so an internal
    // error of fsck.fat fails the comparison unless kDifferences names it for that image.
    std::vector<std::string> covered;
};

// The last row whose text occurs in a line wins, so the order counts if two texts can meet in one
// line. The kinds "lost", "size" and "fsck failed" are also compared by name below and must be
// changed in both places.
const FsckKind kFsckKinds[] = {
    {"Circular cluster chain", "loop", {"loop"}},
    {"share clusters", "cross-link", {"cross-link"}},
    {"point to containing directory", "cross-link", {"cross-link"}},
    {"File size is", "size", {"size mismatch"}},
    {"Contains a free cluster", "free", {"free cluster in chain"}},
    {"Contains a bad cluster", "bad", {"bad cluster in chain"}},
    {"out of range", "past end", {"bad link"}},
    {"Start cluster beyond limit", "first cluster", {"bad first cluster"}},
    {"Bad start cluster", "first cluster", {"bad first cluster"}},
    {"Bad short file name", "name", {"bad name"}},
    {"Wrong checksum for long file name", "long name", {"long name checksum", "long name order"}},
    {"Unexpected long filename sequence number", "long name", {"long name order"}},
    {"Orphan", "long name", {"long name order", "long name checksum"}},
    {"Unfinished long file name", "long name", {"long name order"}},
    {"FATs differ", "copies", {"FAT copies differ"}},
    {"Reclaimed", "lost", {"lost chain"}},
    {"Directory has non-zero size", "dir size", {"bad size"}},
    {"Invalid '.' entry", "dot", {"bad dot record"}},
    {"Invalid '..' entry", "dot", {"bad dot record"}},
    {"'.' is missing", "dot", {"bad dot record"}},
    {"'..' is missing", "dot", {"bad dot record"}},
    {"Internal error", "fsck failed", {}},
};

struct FsckFinding {
    std::string kind;
    std::string path;  // the file the message is about, in --check's form
    std::vector<std::string> covered;
    unsigned count = 0;  // lost: the clusters reclaimed
};

std::string asCheckPath(std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// fsck.fat prints the file first, on a line that starts with '/', and what is wrong with it after
// that. The last such line is therefore kept as the subject of the findings that follow, until
// another replaces it; a finding before any file line gets an empty path.
std::vector<FsckFinding> runFsck(const std::string& image) {
    std::string out;
    fixtures::run("fsck.fat -n '" + image + "' 2>&1", &out);
    std::istringstream in(out);
    std::vector<FsckFinding> found;
    std::string subject;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("fsck.fat ", 0) == 0) continue;  // the version line
        if (line.empty() || line.find("Leaving filesystem unchanged") != std::string::npos) continue;
        // Has to come before the subject test below: an image path that starts with '/' would be
        // taken for a file on the volume.
        if (line.rfind(image, 0) == 0) continue;  // the closing summary
        const FsckKind* k = nullptr;
        for (const FsckKind& fk : kFsckKinds)
            if (line.find(fk.text) != std::string::npos) k = &fk;
        if (!k) {
            // The first file of a shared pair comes as "/BIG.BIN  and", which is cut to
            // "/BIG.BIN". Without "  and" find gives npos and the whole line stays.
            if (line[0] == '/') subject = line.substr(0, line.find("  and"));
            continue;
        }
        FsckFinding f;
        f.kind = k->kind;
        f.covered = k->covered;
        f.path = asCheckPath(subject);
        // 10 is the length of "Reclaimed " with its space, so stoul starts at the number and stops
        // at the first character that is no digit.
        if (f.kind == "lost") f.count = static_cast<unsigned>(std::stoul(line.substr(line.find("Reclaimed ") + 10)));
        found.push_back(f);
    }
    return found;
}

// The kinds fsck.fat names that --check does not, with the reason.
struct Difference {
    const char* image;
    const char* kind;
    const char* why;
};
// A row works both ways: it excuses the finding on that image, and compareWithFsck fails when
// fsck.fat no longer reports it, so a stale row has to be removed.
const Difference kDifferences[] = {
    {"check-12-tobad.img", "fsck failed", "fsck.fat stops with an internal error on a chain into a bad cluster"},
    {"check-16-tobad.img", "fsck failed", "fsck.fat stops with an internal error on a chain into a bad cluster"},
    {"sjis-5c.img", "name",
     "fsck.fat reads short names as single bytes: a Shift-JIS trail byte 0x5C is a backslash to it, a valid "
     "name here"},
};

bool listed(const std::string& image, const std::string& kind) {
    // For a name without '/', rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    const std::string base = image.substr(image.rfind('/') + 1);
    return std::any_of(std::begin(kDifferences), std::end(kDifferences),
                       [&](const Difference& d) { return base == d.image && kind == d.kind; });
}

// The comparison of kinds goes one way: an unlisted fsck.fat finding needs a --check line, while a
// --check line that fsck.fat has no match for is no failure. Only the total of lost clusters must
// be equal on both sides.
void compareWithFsck(const std::string& image) {
    SCOPED_TRACE(image);
    const CheckRun r = runCheck(image);
    const std::vector<FsckFinding> fsck = runFsck(image);
    auto haveKind = [&](const std::vector<std::string>& ks, const std::string& path) {
        for (const std::string& l : r.lines) {
            if (std::find(ks.begin(), ks.end(), kindOf(l)) == ks.end()) continue;
            if (path.empty() || l.find(path) != std::string::npos) return true;
        }
        return false;
    };
    unsigned lostHere = 0, lostFsck = 0;
    for (const std::string& l : r.lines) {
        unsigned c = 0, n = 0;
        // --check prints a line per chain, so the sums are compared: "lost chain: cluster 2837, 4
        // clusters" adds 4, and the single cluster at 2829 brings check-12-lost.img to 5. On lines
        // of other kinds sscanf stops before it has both numbers.
        if (std::sscanf(l.c_str(), "lost chain: cluster %u, %u", &c, &n) == 2) lostHere += n;
    }
    for (const FsckFinding& f : fsck) {
        SCOPED_TRACE(f.kind + " " + f.path);
        if (listed(image, f.kind)) continue;
        if (f.kind == "lost") lostFsck += f.count;
        // Long names and names fsck.fat shows its own way are matched by kind
        // alone; a size message by the file it names.
        if (f.kind == "size") {
            // Taken instead of f.covered, which holds size mismatch alone. For "File size is" on
            // /BIG.BIN a line "loop: \BIG.BIN: ..." is enough. A cross-link line names both files
            // and so answers for either.
            const std::vector<std::string> cause = {"size mismatch", "loop",       "cross-link",
                                                    "bad link",      "free cluster in chain",
                                                    "bad cluster in chain", "bad first cluster"};
            EXPECT_TRUE(haveKind(cause, f.path)) << "fsck.fat names a size fault --check does not";
        } else {
            EXPECT_TRUE(haveKind(f.covered, "")) << "fsck.fat names a fault --check does not";
        }
    }
    // After an internal error fsck.fat has not finished, so its count of reclaimed clusters says
    // nothing and is not compared.
    const bool fsckFailed =
        std::any_of(fsck.begin(), fsck.end(), [](const FsckFinding& f) { return f.kind == "fsck failed"; });
    if (!fsckFailed) {
        EXPECT_EQ(lostHere, lostFsck) << "lost clusters counted differently";
    }
    // Each listed difference still is one.
    for (const Difference& d : kDifferences) {
        if (image.substr(image.rfind('/') + 1) != d.image) continue;
        EXPECT_TRUE(std::any_of(fsck.begin(), fsck.end(), [&](const FsckFinding& f) { return f.kind == d.kind; }))
            << d.kind << ": " << d.why;
    }
}

TEST(CheckCommand, NamesEveryProblemFsckNamesOnTheDamagedImages) {
    REQUIRE_TOOLS();
    for (const char* bits : {"12", "16"}) {
        // The clean images are in the table too; --check has no lines for them, so any finding by
        // fsck.fat fails.
        for (const Expected& c : kCases) {
            REQUIRE_TEST_IMAGE(image, std::string("check-") + bits + "-" + c.name + ".img");
            compareWithFsck(image);
        }
    }
}

TEST(CheckCommand, NamesEveryProblemFsckNamesOnTheCorruptFixtures) {
    REQUIRE_TOOLS();
    for (const char* name : {"corrupt-loop.img", "corrupt-crosslink.img", "lost-chain.img", "sjis-5c.img",
                             "floppy144.img", "fat16-32m.img"}) {
        REQUIRE_IMAGE(image, name);
        compareWithFsck(image);
    }
}

}  // namespace

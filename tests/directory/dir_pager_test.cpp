// The external pager (the host copy in the scratch directory, the command
// line, the return with and without the loader), the viewer and help keys.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dir_rig.h"
#include "screen/keys.h"
#include "platform/loader_area.h"
#include "shell/loader.h"
#include "viewers/help.h"

namespace {

using dirrig::Opened;
using dirrig::Rig;
namespace key = dirrig::key;

std::vector<uint8_t> loaderArea() {
    std::vector<uint8_t> a(0x400, 0);
    std::memcpy(a.data() + shell::link::kSignature, "TORV.COM", 8);
    a[shell::link::kStateOffset + 1] = 0x02;  // block at 0x200
    a[shell::link::kStateSize] = 0x08;
    a[shell::link::kStateSize + 1] = 0x01;  // 0x108 bytes
    return a;
}

// README.TXT's 100 bytes on the rig's drive.
void putReadme(Rig& rig) {
    uint8_t* data = rig.image().data() + rig.g.clusterOffset(2);
    for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>('a' + i % 26);
}

TEST(DirPager, WithoutTheLoaderTheCopyGoesAfterTheCommand) {
    Rig rig;
    putReadme(rig);
    rig.f.env["PAGER"] = "most";
    rig.key(key::down);
    rig.key(key::f(9));
    rig.run();
    ASSERT_EQ(rig.f.interpreterRuns.size(), 1u);
    EXPECT_EQ(rig.f.interpreterRuns[0], "/C most /tmp/torv-scratch/README.TXT");
    EXPECT_FALSE(rig.f.scratchMade) << "the copy removed after the command";
    EXPECT_EQ(rig.f.files.count("/tmp/torv-scratch/README.TXT"), 0u);
    EXPECT_NE(rig.f.out.find("\x1b[2J"), std::string::npos);
    // The screen rebuilt, the cursor where it was.
    EXPECT_EQ(rig.at(24, 3, 12), " DIRECTORY  ");
    EXPECT_EQ(rig.at(62, 3, 12), "   INFO     ");
    EXPECT_EQ(rig.at(2, 4, 8), "Filename");
    EXPECT_EQ(rig.cursorRow(), 6);
    EXPECT_EQ(rig.at(2, 6, 6), "README");
    EXPECT_EQ(rig.at(77, 9, 1), "3");
}

// A name stored with 0x05 is the file whose name begins with the byte 0xE5:
// the file services find it under that name.
TEST(DirPager, NameStoredWith05IsPagedUnderItsRealName) {
    Rig rig;
    for (int i = 0; i < 8; ++i) rig.key(key::down);
    rig.key(key::f(9));
    rig.run();
    ASSERT_EQ(rig.f.interpreterRuns.size(), 1u);
    EXPECT_EQ(rig.f.interpreterRuns[0], "/C less /tmp/torv-scratch/\xE5" "BC.TXT");
}

// A name without extension is paged as "NAME", without the dot.
TEST(DirPager, NameWithoutExtension) {
    Rig rig(25, 80, false);
    auto img = rig.standardVolume();
    std::memcpy(img.data() + testvol::rootSlot(rig.g, 1) + 8, "   ", 3);
    rig.mount(img);
    rig.key(key::down);
    rig.key(key::f(9));
    rig.run();
    ASSERT_EQ(rig.f.interpreterRuns.size(), 1u);
    EXPECT_EQ(rig.f.interpreterRuns[0], "/C less /tmp/torv-scratch/README");
}

// The command goes to the command interpreter: characters of the name that
// it would take for its own (a name on the disk may hold them) are escaped,
// the double-byte characters left as they are.
TEST(DirPager, TheInterpreterTakesTheNameAsOneWord) {
    struct Case {
        const char* name11;
        const char* path;
    };
    const Case cases[] = {
        {"A&B;`X` TXT", "A\\&B\\;\\`X\\`.TXT"},
        {"$(ID)'  TXT", "\\$\\(ID\\)\\'.TXT"},
        {"\x83\x7C" "~1    TXT", "\x83\x7C" "\\~1.TXT"},  // the trail byte 0x7C is no '|'
        {"READ-ME_TXT", "READ-ME_.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Rig rig(25, 80, false);
        auto img = rig.standardVolume();
        std::memcpy(img.data() + testvol::rootSlot(rig.g, 1), c.name11, 11);
        rig.mount(img);
        rig.key(key::down);
        rig.key(key::f(9));
        rig.run();
        ASSERT_EQ(rig.f.interpreterRuns.size(), 1u) << rig.at(2, 6, 20);
        EXPECT_EQ(rig.f.interpreterRuns[0], std::string("/C less /tmp/torv-scratch/") + c.path);
    }
}

TEST(DirPager, PagerProgramDefaultsToLessAndTheCopyHoldsTheFile) {
    Rig rig;
    putReadme(rig);
    rig.f.env["PAGER"] = "";
    // The copy as the command would see it: taken before it is removed.
    static std::vector<uint8_t> seen;
    seen.clear();
    rig.f.interpreterResult = 0;
    auto o = std::make_unique<Opened>(rig);
    rig.f.onEmpty = idlekeys::endWhenIdle;
    o->e.cursorSlot = 1;
    // Through the loader the program ends at the command: the copy stays
    // for the command to read.
    rig.f.loaderArea = loaderArea();
    EXPECT_THROW(directory::dispatch(o->e, screen::keyF(9)), plat::FakeExit);
    ASSERT_EQ(rig.f.files.count("/tmp/torv-scratch/README.TXT"), 1u);
    seen = rig.f.files["/tmp/torv-scratch/README.TXT"].data;
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen[0], 'a');
    EXPECT_EQ(seen[99], 'a' + 99 % 26);
    const char* tail = reinterpret_cast<const char*>(rig.f.loaderArea.data() + shell::link::kTailText);
    EXPECT_EQ(std::string(tail, std::strlen("/Cless /tmp/torv-scratch/README.TXT")),
              "/Cless /tmp/torv-scratch/README.TXT");
    // The return state: reopen the directory editor, pause, the record's cluster.
    uint8_t resume = 0, pause = 0;
    uint16_t drive = 9;
    fatfmt::Cluster cluster = 9, link = 0;
    char path[256];
    ASSERT_TRUE(shell::loadReturnState(resume, pause, drive, cluster, link, path));
    EXPECT_EQ(resume, 1);
    EXPECT_EQ(pause, 1);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(cluster, 0);
    EXPECT_EQ(link, 2);
    EXPECT_STREQ(path, "\\*.*");

    // The restart reopens the editor on the same record and removes the copy.
    rig.position.link = link;
    rig.run();
    EXPECT_FALSE(rig.f.scratchMade);
    EXPECT_EQ(rig.f.files.count("/tmp/torv-scratch/README.TXT"), 0u);
    EXPECT_EQ(rig.at(2, 5, 6), "README");
    EXPECT_EQ(rig.cursorRow(), 5);
}

// The editor opened on README.TXT with a change in its image, with or
// without the loader.
struct Changed {
    Rig rig;
    std::unique_ptr<Opened> o;
    explicit Changed(bool loader) {
        if (loader) rig.f.loaderArea = loaderArea();
        o = std::make_unique<Opened>(rig);
        rig.f.onEmpty = idlekeys::endWhenIdle;
        o->e.cursorSlot = 1;
        o->image.entry[7].name[0] = 'X';
        o->e.directoryChanged = true;
    }
};

// Through the loader, unwritten changes would be lost: the question first;
// no runs nothing.
TEST(DirPager, ThroughTheLoaderTheWriteBackQuestionComesFirst) {
    {
        Changed c(true);
        c.rig.chr('n');
        directory::dispatch(c.o->e, screen::keyF(9));
        EXPECT_EQ(c.rig.f.loaderArea[shell::link::kStartFlag], 0) << "no command";
        EXPECT_TRUE(c.o->e.directoryChanged);
        EXPECT_FALSE(c.rig.f.scratchMade);
    }
    {
        Changed c(true);
        c.rig.chr('y');
        EXPECT_THROW(directory::dispatch(c.o->e, screen::keyF(9)), plat::FakeExit);
        EXPECT_EQ(c.rig.rootRecord(7)[0], 'X') << "written before the program ended";
    }
    {
        // Without the loader nothing is lost: nothing is asked.
        Changed c(false);
        directory::dispatch(c.o->e, screen::keyF(9));
        EXPECT_EQ(c.rig.f.interpreterRuns.size(), 1u);
        EXPECT_TRUE(c.o->e.directoryChanged);
        EXPECT_EQ(c.o->image.entry[7].name[0], 'X') << "the change still in the image";
    }
}

// A file that cannot be copied, or a command line too long for the
// loader, runs nothing and leaves no copy behind.
TEST(DirPager, RefusedWhenTheCopyOrTheCommandCannotBeMade) {
    Rig rig;
    rig.f.env["PAGER"] = std::string(plat::link::kTailMax - 3 - 28, 'p');
    rig.key(key::down);
    rig.key(key::f(9));
    rig.run();
    EXPECT_TRUE(rig.f.interpreterRuns.empty());
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_FALSE(rig.f.scratchMade);

    Rig bad;
    bad.f.drives[0].badSectors.insert(33);  // README's cluster 2
    bad.key(key::down);
    bad.key(key::f(9));
    bad.run();
    EXPECT_TRUE(bad.f.interpreterRuns.empty());
    EXPECT_FALSE(bad.f.scratchMade);
}

TEST(DirHelp, HelpKeysShowTopicDir) {
    std::ifstream in(std::string(TORV_SOURCE_DIR) + "/data/torv.hlp", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> shipped{std::istreambuf_iterator<char>(in), {}};
    for (uint16_t k : {key::f(12), key::end}) {
        Rig rig;
        viewers::forgetHelpFile();
        rig.f.env["TORV"] = "/hlp";
        rig.f.files["/hlp/torv.hlp"].data = shipped;
        static std::string shown;
        shown.clear();
        rig.f.onEmpty = [](plat::FakePlatform& f) -> bool {
            if (shown.empty()) shown = f.textAt(10, 4, 20);
            throw plat::FakeKeysExhausted{};
        };
        rig.key(k);
        rig.run();
        EXPECT_EQ(shown, SJS("ディレクトリエディタ")) << k;
        viewers::forgetHelpFile();
    }
}

}  // namespace

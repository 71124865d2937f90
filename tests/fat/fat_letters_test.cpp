// Every letter of the FAT editor's letter tables, typed in the editor, runs
// the command its key-bar label names. The labels and letters are read from
// the editor's own CommandKeys record; only what each named command does is
// written here.
#include <functional>
#include <map>
#include <string>

#include "fat/fat_rig.h"
#include "support/letter_tables.h"

namespace {

using fatrig::Rig;
namespace key = fatrig::key;

struct Effect {
    uint16_t start;                          // cluster the editor starts on (EDIT), 0: VIEW
    std::function<void(Rig&)> before;        // keys typed before the letter
    std::function<bool(const Rig&)> shows;   // the command ran
};

bool modeWord(const Rig& r, const char* word) { return r.at(48, 4, 4) == word; }

const std::map<std::string, Effect>& effects() {
    static const std::map<std::string, Effect> table = {
        {"Vw/ed", {5, nullptr, [](const Rig& r) { return modeWord(r, "VIEW"); }}},
        {"Trace", {5, nullptr, [](const Rig& r) { return r.st.activity == fat::Activity::Trace; }}},
        {"cHain", {10, nullptr, [](const Rig& r) { return r.st.activity == fat::Activity::Chain; }}},
        {"Jump", {5, nullptr, [](const Rig& r) { return r.shown(10); }}},
        {"maKfil", {5, nullptr, [](const Rig& r) { return r.shown(19); }}},
        // The sector editor is up on cluster 5's first sector, in VIEW.
        {"Sector", {5, nullptr, [](const Rig& r) {
                        return r.at(41, 4, 11) == "mode : VIEW" && r.at(13, 4, 8).find("10") != std::string::npos;
                    }}},
        {"Write", {5, nullptr, [](const Rig& r) { return r.shown(12); }}},
        {"Dump", {5, nullptr, [](const Rig& r) { return r.st.dump.shown; }}},
        {"Check", {5, nullptr, [](const Rig& r) { return r.shown(14); }}},
        {"Quit", {5, nullptr, [](const Rig& r) { return r.finished; }}},
        {"Asc/st", {5, [](Rig& r) { r.key(key::f(8)); }, [](const Rig& r) { return r.st.dump.textMode == 0; }}},
        {"Temp", {5, nullptr, [](const Rig& r) { return r.shown(24); }}},
        {"Map", {5, nullptr, [](const Rig& r) { return r.st.layout.map; }}},
        {"Delete", {5, nullptr, [](const Rig& r) { return r.shown(27); }}},
        {"Owner", {5, nullptr, [](const Rig& r) { return r.shown(11); }}},
        {"Init", {5, nullptr, [](const Rig& r) { return r.shown(26); }}},
    };
    return table;
}

TEST(FatEdLetters, EachLetterRunsTheCommandItsLabelNames) {
    letters::forEachLetter(fat::fatKeys, [](const letters::Letter& l) {
        SCOPED_TRACE(letters::setName(l.set) + l.label + " (F" + std::to_string(l.position) + ")");
        EXPECT_EQ(letters::markedLetter(l.label), l.letter);
        const auto found = effects().find(l.label);
        ASSERT_NE(found, effects().end()) << "no command known by this label";
        const Effect& effect = found->second;
        Rig r;
        r.chain({5, 6, 7});
        if (effect.before) effect.before(r);
        r.chr(l.typed, l.shift);
        r.run(effect.start);
        EXPECT_TRUE(effect.shows(r));
    });
}

}  // namespace

// Help-file and pager text: any bytes as the help file "torv.hlp" or as the
// file the pager shows, with a few keys, on the fake platform.
//
// Input: one byte choosing the viewer, the topic and the screen size; one
// byte giving how many key bytes follow (each picks a key); the rest is the
// file. The last key closes the viewer.
//
// What must hold besides the sanitizers: the viewer returns on its closing
// key and leaves the screen exactly as it found it, cell for cell.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fake.h"
#include "screen/screen.h"
#include "viewers/help.h"
#include "viewers/pager.h"
#include "check.h"

namespace {

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kPgDn = 0x5100, kPgUp = 0x4900, kEsc = 0x011B,
                   kEnter = 0x1C0D, kHome = 0x4700, kEnd = 0x4F00;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const struct {
        uint16_t columns;
        uint8_t rows;
    } sizes[4] = {{80, 25}, {80, 26}, {81, 25}, {132, 43}};
    const bool help = (data[0] & 1) != 0;
    const auto& geometry = sizes[(data[0] >> 1) & 3];
    static const char* const topics[4] = {"main", "sector", "fat", "d"};
    const char* topic = topics[(data[0] >> 3) & 3];
    size_t keyCount = data[1] % 16;
    if (keyCount > size - 2) keyCount = size - 2;
    const uint8_t* keyBytes = data + 2;
    const uint8_t* file = keyBytes + keyCount;
    const size_t fileSize = size - 2 - keyCount;

    plat::FakeScope scope(geometry.columns, geometry.rows);
    plat::FakePlatform& f = scope.fake;
    FUZZ_CHECK(screen::startScreen() == screen::StartResult::ok);
    // Something recognisable to draw over.
    for (size_t i = 0; i < f.screen.size(); ++i)
        f.screen[i] = static_cast<uint16_t>((0x40 + i % 7) << 8 | ('!' + i % 90));
    f.refresh(0, f.screen.size());
    const std::vector<uint16_t> before = f.screen;

    if (help) {
        viewers::forgetHelpFile();
        f.env["TORV"] = "/hlp";
        f.files["/hlp/torv.hlp"].data.assign(file, file + fileSize);
        // Up and Down step through the topics; any other key closes.
        for (size_t i = 0; i < keyCount; ++i) f.pushKey((keyBytes[i] & 1) ? kUp : kDown);
        f.pushKey(kEsc);
        viewers::showHelp(topic);
        viewers::forgetHelpFile();
    } else {
        viewers::resetPager();
        f.files["/t/file.txt"].data.assign(file, file + fileSize);
        f.pushText("/t/file.txt");
        f.pushKey(kEnter);
        static const uint16_t keys[12] = {kDown, kDown, kUp, ' ', '4', '8', 'V', kPgDn, kPgUp, kEnd, 0x02, 'v'};
        for (size_t i = 0; i < keyCount; ++i) f.pushKey(keys[keyBytes[i] % 12]);
        const bool keepOpen = (data[0] & 0x20) != 0;
        f.pushKey(keepOpen ? kHome : 'q');
        viewers::runPager();
        if (keepOpen) {
            // Opened again at the page it was left on.
            f.pushKey(kDown);
            f.pushKey(kEsc);
            viewers::runPager();
        }
        viewers::resetPager();
    }
    FUZZ_CHECK(f.keys.empty());
    FUZZ_CHECK(f.screen == before);
    return 0;
}

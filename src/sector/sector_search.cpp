// The sector search (a byte pattern, sector by sector through the data area)
// and the byte search inside the page.
#include <cstring>

#include "disk/sectorio.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/editor_state.h"
#include "sector/sector_dialogs.h"

namespace sector {

using namespace screen;

void buildMatcher(PatternMatcher& m, const uint8_t* pattern, int length) {
    m.length = 0;
    while (m.length < length && m.length < kPatternLimit && pattern[m.length] != 0) {
        m.bytes[m.length] = pattern[m.length];
        ++m.length;
    }
    if (m.length == 0) {
        // Nothing before the first zero: the zero itself is looked for.
        m.bytes[0] = 0;
        m.length = 1;
    }
    for (size_t& s : m.skip) s = static_cast<size_t>(m.length);
    for (int j = 0; j < m.length - 1; ++j) m.skip[m.bytes[j]] = static_cast<size_t>(m.length - 1 - j);
}

int findInSector(const PatternMatcher& m, const uint8_t* block, int size) {
    const int len = m.length;
    if (len > size) return -1;
    const uint8_t first = m.bytes[0];
    const uint8_t last = m.bytes[len - 1];
    const uint8_t* const start = block;
    const uint8_t* const end = block + (size - len + 1);  // one past the last place a match can start
    // The library's vectorised byte scan finds the places where the first
    // byte matches; on ordinary data there are few of them.
    const uint8_t* p = start;
    for (int candidates = 0; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(end - p)));
        if (!p) return -1;
        if (p[len - 1] == last && std::memcmp(p + 1, m.bytes + 1, static_cast<size_t>(len - 1)) == 0)
            return static_cast<int>(p - start);
        // Data full of the first byte (zeros, blanks): go on with Horspool's
        // shifts on the byte under the pattern's end, which never skip a
        // place where the pattern could start.
        if (++candidates == 8 && len > 1) break;
    }
    for (++p; p < end;) {
        const uint8_t b = p[len - 1];
        if (b == last && *p == first && std::memcmp(p, m.bytes, static_cast<size_t>(len)) == 0)
            return static_cast<int>(p - start);
        p += m.skip[b];
    }
    return -1;
}

namespace {

void put(int x, int y, const char* text, uint8_t attr) { putText(originX + x, originY + y, text, attr); }

}  // namespace

void sectorSearch(Editor& e, int direction, bool repeat) {
    if (!repeat) {
        if (askSearchPattern(23, 10, kPatternLimit, globals.searchPattern, globals.searchPatternLength) != 0) return;
        if (messageBox(23, 10, SJ("よろしいですか。"), -1)[0] != 'y') return;
    } else if (globals.lastSearchSector == 0) {
        return;
    }
    const disk::DriveParams& dp = *e.dp;
    const int64_t first = dp.firstDataSector;
    const int64_t last = disk::lastSector(dp);
    const uint32_t cur = *e.current;

    int64_t s = cur == globals.lastSearchSector ? static_cast<int64_t>(cur) + direction : cur;
    if (s < first) s = first;
    globals.lastSearchSector = static_cast<uint32_t>(s);

    PatternMatcher matcher;
    buildMatcher(matcher, globals.searchPattern, globals.searchPatternLength);

    put(48, 4, direction > 0 ? SJ("SR↓") : SJ("SR↑"), colSearching);
    refreshRows(originY + 4, originY + 4);

    bool stopped = false;
    const int bps = e.bytesPerSector;
    const uint32_t spc = disk::sectorsPerCluster(dp);
    int64_t clusterShown = -1;  // the cluster line is written again only when it changes
    SectorLineWriter sectorLine;
    for (; s >= first && s <= last; s += direction) {
        const auto sector = static_cast<uint32_t>(s);
        sectorLine.show(sector);  // row 4, made visible
        const int64_t cluster = static_cast<uint32_t>(s - first) / spc;
        if (cluster != clusterShown) {
            drawClusterLine(sector, dp);
            clusterShown = cluster;
            refreshRows(originY + 5, originY + 5);
        }
        if (disk::absoluteDiskIo(disk::diskRead, e.drive, sector, 1, e.page) == 0) {
            int i = findInSector(matcher, e.page, bps);
            if (i >= 0) {
                *e.current = sector;
                globals.lastSearchSector = sector;
                e.top = e.cursorRow = i / 16;
                e.cursorCol = i % 16;
                e.mode = SectorEditorMode::edit;
                e.redraw = true;
                return;
            }
        }
        if (keyAvailable()) {
            uint8_t ch = 0;
            readKey(ch, false);
            *e.current = sector;
            globals.lastSearchSector = sector;
            e.top = e.cursorRow = e.cursorCol = 0;
            stopped = true;
            break;
        }
    }
    disk::absoluteDiskIo(disk::diskRead, e.drive, *e.current, 1, e.page);
    messageBox(23, 10, stopped ? SJ("検索を中止します。") : SJ("見つかりません。"), 0);
    e.redraw = true;
}

void byteSearch(Editor& e, int direction, bool ask) {
    if (ask) {
        const char* answer = messageBox(23, 10,
                                        direction > 0 ? SJ("検索[↓]するデータを１６進で入力して下さい。")
                                                      : SJ("検索[↑]するデータを１６進で入力して下さい。"),
                                        2);
        if (answer[0] == 0) return;
        char pair[3] = {answer[0], answer[1], 0};
        e.searchByte = hexPairToByte(pair);
    }
    if (e.searchByte > 255) return;
    for (int i = e.cursorRow * 16 + e.cursorCol + direction; i >= 0 && i < e.bytesPerSector; i += direction) {
        if (e.page[i] == e.searchByte) {
            e.top = e.cursorRow = i / 16;
            e.cursorCol = i % 16;
            drawPage(e);
            return;
        }
    }
    messageBox(23, 10, SJ("見つかりません。"), 0);
}

}  // namespace sector

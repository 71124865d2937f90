// The sector search (a byte pattern, sector by sector through the data area)
// and the byte search inside the page.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

int findInSectorPortable(const PatternMatcher& m, const uint8_t* block, int size) {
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

#if defined(__SSE2__)
// Sixteen places to a vector: a place is a candidate when the block holds the
// pattern's first byte there and its last byte len - 1 further on. On most
// data hardly any place passes both, and only those get a full comparison;
// four vectors are tested at once, with one branch.
int findInSector(const PatternMatcher& m, const uint8_t* block, int size) {
    const int len = m.length;
    if (len > size) return -1;
    const int places = size - len + 1;  // a match can start at 0 .. places - 1
    const uint8_t* const tail = block + (len - 1);
    const __m128i first = _mm_set1_epi8(static_cast<char>(m.bytes[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(m.bytes[len - 1]));
    const size_t middle = static_cast<size_t>(len > 2 ? len - 2 : 0);
    auto candidates = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + at));
        return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last));
    };
    auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))); };
    // The first candidate of mask (bit k: place i + k) whose middle matches too.
    auto check = [&](int i, uint64_t mask) {
        for (; mask != 0; mask &= mask - 1) {
            const int at = i + __builtin_ctzll(mask);
            if (std::memcmp(block + at + 1, m.bytes + 1, middle) == 0) return at;
        }
        return -1;
    };
    int i = 0;
    for (; i + 64 <= places; i += 64) {
        const __m128i a = candidates(i), b = candidates(i + 16), c = candidates(i + 32), d = candidates(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        const int at = check(i, bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48);
        if (at >= 0) return at;
    }
    for (; i + 16 <= places; i += 16) {
        const int at = check(i, bits(candidates(i)));
        if (at >= 0) return at;
    }
    for (; i < places; ++i)
        if (block[i] == m.bytes[0] && tail[i] == m.bytes[len - 1] && std::memcmp(block + i + 1, m.bytes + 1, middle) == 0)
            return i;
    return -1;
}
#else
int findInSector(const PatternMatcher& m, const uint8_t* block, int size) { return findInSectorPortable(m, block, size); }
#endif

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

    putAt(48, 4, direction > 0 ? SJ("SR↓") : SJ("SR↑"), colSearching);
    refreshRows(originY + 4, originY + 4);

    bool stopped = false;
    const int bps = e.bytesPerSector;
    const uint32_t spc = disk::sectorsPerCluster(dp);
    // The cluster line is written again only when s leaves the sectors of
    // the cluster shown.
    int64_t clusterFirst = 1, clusterLast = 0;
    SectorLineWriter sectorLine;
    for (; s >= first && s <= last; s += direction) {
        const auto sector = static_cast<uint32_t>(s);
        sectorLine.show(sector);  // row 4, made visible
        if (s < clusterFirst || s > clusterLast) {
            clusterFirst = first + static_cast<int64_t>(static_cast<uint32_t>(s - first) / spc) * spc;
            clusterLast = clusterFirst + spc - 1;
            drawClusterLine(sector, dp);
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

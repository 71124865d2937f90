// The sector search (a byte pattern, sector by sector through the data area)
// and the byte search inside the page.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "disk/sectorio.h"
#include "platform/aligned.h"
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

#if defined(__x86_64__) || defined(__i386__)
namespace {

// The first candidate of mask (bit k: place i + k) whose middle matches too.
inline int firstWhole(const PatternMatcher& m, const uint8_t* block, int i, uint64_t mask, size_t middle) {
    for (; mask != 0; mask &= mask - 1) {
        const int at = i + __builtin_ctzll(mask);
        if (std::memcmp(block + at + 1, m.bytes + 1, middle) == 0) return at;
    }
    return -1;
}

// The places from i on that are too few for a vector, one by one.
inline int lastPlaces(const PatternMatcher& m, const uint8_t* block, int i, int places) {
    const int len = m.length;
    const size_t middle = static_cast<size_t>(len > 2 ? len - 2 : 0);
    for (; i < places; ++i)
        if (block[i] == m.bytes[0] && block[i + len - 1] == m.bytes[len - 1] &&
            std::memcmp(block + i + 1, m.bytes + 1, middle) == 0)
            return i;
    return -1;
}

}  // namespace

// Sixteen places to a vector: a place is a candidate when the block holds the
// pattern's first byte there and its last byte len - 1 further on. On most
// data hardly any place passes both, and only those get a full comparison;
// four vectors are tested at once, with one branch.
int findInSectorSse2(const PatternMatcher& m, const uint8_t* block, int size) {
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
    auto check = [&](int i, uint64_t mask) { return firstWhole(m, block, i, mask, middle); };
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
    return lastPlaces(m, block, i, places);
}

// As findInSectorSse2, 32 places to a vector and 128 to a test. (Lambdas
// would not take the function's instruction set: plain helpers do.)
namespace {

#define TORV_AVX2 __attribute__((target("avx2"), always_inline)) inline

TORV_AVX2 __m256i avx2Candidates(const uint8_t* block, const uint8_t* tail, int at, __m256i first, __m256i last) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail + at));
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last));
}

TORV_AVX2 uint64_t avx2Bits(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }

#undef TORV_AVX2

}  // namespace

__attribute__((target("avx2"))) int findInSectorAvx2(const PatternMatcher& m, const uint8_t* block, int size) {
    const int len = m.length;
    if (len > size) return -1;
    const int places = size - len + 1;
    const uint8_t* const tail = block + (len - 1);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(m.bytes[0]));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(m.bytes[len - 1]));
    const size_t middle = static_cast<size_t>(len > 2 ? len - 2 : 0);
    int i = 0;
    for (; i + 128 <= places; i += 128) {
        const __m256i a = avx2Candidates(block, tail, i, first, last);
        const __m256i b = avx2Candidates(block, tail, i + 32, first, last);
        const __m256i c = avx2Candidates(block, tail, i + 64, first, last);
        const __m256i d = avx2Candidates(block, tail, i + 96, first, last);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any)) continue;
        int at = firstWhole(m, block, i, avx2Bits(a) | avx2Bits(b) << 32, middle);
        if (at < 0) at = firstWhole(m, block, i + 64, avx2Bits(c) | avx2Bits(d) << 32, middle);
        if (at >= 0) return at;
    }
    for (; i + 32 <= places; i += 32) {
        const int at = firstWhole(m, block, i, avx2Bits(avx2Candidates(block, tail, i, first, last)), middle);
        if (at >= 0) return at;
    }
    return lastPlaces(m, block, i, places);
}

namespace {

using FindFn = int (*)(const PatternMatcher&, const uint8_t*, int);

// The widest matcher this processor runs, chosen once.
FindFn chooseMatcher() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? findInSectorAvx2 : findInSectorSse2;
}

const FindFn bestMatcher = chooseMatcher();

const MatcherChoice kMatchers[] = {
    {"avx2", findInSectorAvx2},
    {"sse2", findInSectorSse2},
    {"portable", findInSectorPortable},
};

}  // namespace

int findInSector(const PatternMatcher& m, const uint8_t* block, int size) { return bestMatcher(m, block, size); }

int matcherChoices(const MatcherChoice*& list) {
    list = __builtin_cpu_supports("avx2") ? kMatchers : kMatchers + 1;
    return __builtin_cpu_supports("avx2") ? 3 : 2;
}
#else
int findInSector(const PatternMatcher& m, const uint8_t* block, int size) { return findInSectorPortable(m, block, size); }

namespace {
const MatcherChoice kMatchers[] = {{"portable", findInSectorPortable}};
}  // namespace

int matcherChoices(const MatcherChoice*& list) {
    list = kMatchers;
    return 1;
}
#endif

RunMatch findInRun(const PatternMatcher& m, const uint8_t* run, int sectors, int bytesPerSector, int direction) {
    RunMatch found;
    const int total = sectors * bytesPerSector;
    // One scan over the whole run. A match that runs into the next sector
    // does not count, and neither does any later place in its sector, so
    // the scan goes on at the next sector's start; backwards it goes on
    // behind each sector's first match, and the last one found wins.
    for (int from = 0; from < total;) {
        int at = findInSector(m, run + from, total - from);
        if (at < 0) break;
        at += from;
        const int sector = at / bytesPerSector;
        const int offset = at - sector * bytesPerSector;
        if (offset + m.length <= bytesPerSector) {
            found.sector = sector;
            found.offset = offset;
            if (direction > 0) break;
        }
        from = (sector + 1) * bytesPerSector;
    }
    return found;
}

namespace {

// One run of the search: where it holds a match, and the page to copy the
// sector of the match into.
struct RunScan {
    const PatternMatcher* matcher;
    int bytesPerSector;
    int direction;
    uint8_t* page;
    RunMatch match;
};

int scanRun(void* context, const uint8_t* sectors, uint32_t count) {
    auto& r = *static_cast<RunScan*>(context);
    r.match = findInRun(*r.matcher, sectors, static_cast<int>(count), r.bytesPerSector, r.direction);
    if (r.match.sector >= 0)
        std::memmove(r.page, sectors + static_cast<size_t>(r.match.sector) * static_cast<size_t>(r.bytesPerSector),
                     static_cast<size_t>(r.bytesPerSector));
    return r.match.sector;
}

}  // namespace

// The search goes through the data area in runs of searchRunSectors sectors:
// each run is seen in place or read at once, then scanned whole; only the
// sector of a match is copied into the page. The header shows the run's
// first sector and the keyboard is polled after each run without a match;
// a key stops the search at the run's last sector. A run that cannot be
// read whole is read again sector by sector, the header and the poll then
// once a sector, and the sectors that fail are passed over.
void sectorSearch(SectorEditorState& e, int direction, bool repeat) {
    if (!repeat) {
        if (askSearchPattern(23, 10, kPatternLimit, globals.searchPattern, globals.searchPatternLength) != 0) return;
        if (messageBox(23, 10, SJ("よろしいですか。"), yesNoBox)[0] != 'y') return;
    } else if (globals.lastSearchSector == 0) {
        return;
    }
    // The search puts sectors on the page: changes made there are written
    // or dropped first, as when the editor moves to another sector.
    askWriteChanges(e);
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

    const int bps = e.bytesPerSector;
    // The run buffer; short of memory, the search reads one sector at a
    // time into the page.
    int runLength = std::clamp(searchRunSectors, 1, 4096);
    plat::AlignedBuffer runBuffer;
    uint8_t* buffer = runBuffer.allocate(static_cast<size_t>(runLength) * static_cast<size_t>(bps)) ? runBuffer.data()
                                                                                                     : nullptr;
    if (!buffer) {
        buffer = e.page;
        runLength = 1;
    }
    RunScan scan{&matcher, bps, direction, e.page, {}};

    const uint32_t spc = disk::sectorsPerCluster(dp);
    // The cluster line is written again only when the sector shown leaves
    // the sectors of the cluster shown.
    int64_t clusterFirst = 1, clusterLast = 0;
    SectorLineWriter sectorLine;
    auto show = [&](uint32_t sector) {
        sectorLine.show(sector);  // row 4, made visible
        if (sector < clusterFirst || sector > clusterLast) {
            clusterFirst = first + static_cast<int64_t>(static_cast<uint32_t>(sector - first) / spc) * spc;
            clusterLast = clusterFirst + spc - 1;
            drawClusterLine(sector, dp);
            refreshRows(originY + 5, originY + 5);
        }
    };
    auto found = [&](uint32_t sector, int offset) {
        *e.current = sector;
        globals.lastSearchSector = sector;
        e.top = e.cursorRow = offset / 16;
        e.cursorCol = offset % 16;
        e.mode = SectorEditorMode::edit;
        e.modified = false;
        e.redraw = true;
    };
    // A key waiting stops the search on the sector given; the key is dropped.
    auto stopsAt = [&](uint32_t sector) {
        if (!keyAvailable()) return false;
        uint8_t ch = 0;
        readKey(ch, false);
        show(sector);
        *e.current = sector;
        globals.lastSearchSector = sector;
        e.top = e.cursorRow = e.cursorCol = 0;
        return true;
    };

    bool stopped = false;
    while (s >= first && s <= last && !stopped) {
        const int64_t room = direction > 0 ? last - s + 1 : s - first + 1;
        const int count = static_cast<int>(std::min<int64_t>(runLength, room));
        const auto low = static_cast<uint32_t>(direction > 0 ? s : s - count + 1);
        const auto high = static_cast<uint32_t>(low + static_cast<uint32_t>(count - 1));
        show(static_cast<uint32_t>(s));
        int result = -1;
        bool whole = disk::scanSectorsInPlace(e.drive, low, static_cast<uint16_t>(count), scanRun, &scan, &result);
        if (!whole && disk::absoluteDiskIo(disk::diskRead, e.drive, low, static_cast<uint16_t>(count), buffer) == 0) {
            result = scanRun(&scan, buffer, static_cast<uint32_t>(count));
            whole = true;
        }
        if (whole) {
            if (result >= 0) {
                found(low + static_cast<uint32_t>(scan.match.sector), scan.match.offset);
                return;
            }
            stopped = stopsAt(direction > 0 ? high : low);
        } else {
            for (int k = 0; k < count && !stopped; ++k) {
                const uint32_t sector = direction > 0 ? low + static_cast<uint32_t>(k) : high - static_cast<uint32_t>(k);
                if (k > 0) show(sector);
                if (disk::absoluteDiskIo(disk::diskRead, e.drive, sector, 1, buffer) == 0) {
                    const int at = findInSector(matcher, buffer, bps);
                    if (at >= 0) {
                        if (buffer != e.page) std::memcpy(e.page, buffer, static_cast<size_t>(bps));
                        found(sector, at);
                        return;
                    }
                }
                stopped = stopsAt(sector);
            }
        }
        s = direction > 0 ? static_cast<int64_t>(high) + 1 : static_cast<int64_t>(low) - 1;
    }
    disk::absoluteDiskIo(disk::diskRead, e.drive, *e.current, 1, e.page);
    e.modified = false;
    messageBox(23, 10, stopped ? SJ("検索を中止します。") : SJ("見つかりません。"), reportBox);
    e.redraw = true;
}

void byteSearch(SectorEditorState& e, int direction, bool ask) {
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
    messageBox(23, 10, SJ("見つかりません。"), reportBox);
}

}  // namespace sector

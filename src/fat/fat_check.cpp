// The surface check: every sector of every cluster of a range is read; an
// unreadable cluster is marked bad and taken out of its chain. One cluster a
// loop turn, so that a key stops the walk after the cluster being read.
#include <algorithm>
#include <cstdint>

#include "disk/sectorio.h"
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace fat {

bool endsChain(const disk::FatTable& fat, Cluster e) { return e != 0 && (e == 1 || e > fat.highest) && e != fat.badMark; }

Cluster clusterInFront(const disk::FatTable& fat, Cluster highest, Cluster k) {
    const uint16_t* e = fat.entry.data();
    const uint32_t top = fat.entry.empty() ? 0 : static_cast<uint32_t>(std::min<size_t>(highest, fat.entry.size() - 1));
    for (uint32_t n = std::min<uint32_t>(k, top + 1); n-- > 2;)
        if (e[n] == k) return static_cast<Cluster>(n);
    for (uint32_t n = static_cast<uint32_t>(k) + 1; n <= top; ++n)
        if (e[n] == k) return static_cast<Cluster>(n);
    return fat.endMark;
}

Cluster chainStartOf(const disk::FatTable& fat, Cluster highest, Cluster k) {
    if (k < 2 || k > highest) return k;
    if (disk::clusterUsable(fat, k)) return disk::chainHead(fat, k);
    const Cluster p = clusterInFront(fat, highest, k);
    return p == fat.endMark ? k : disk::chainHead(fat, p);
}

CheckRepair markUnreadable(disk::FatTable& fat, Cluster highest, Cluster k) {
    CheckRepair r;
    uint16_t& entry = fat.entry[k];
    const Cluster e = entry;
    if (e == 0) {
        entry = fat.badMark;
        return r;
    }
    if (e == fat.badMark) {
        r.finding = CheckFinding::marked;
        return r;
    }
    r.finding = CheckFinding::used;
    // Every cluster linking to k is repaired (two or more of them on a
    // cross-link): the one clusterInFront finds first, then the others in
    // ascending order.
    const Cluster p = clusterInFront(fat, highest, k);
    if (p != fat.endMark) {
        r.repaired.push_back(p);
        const uint32_t top = static_cast<uint32_t>(std::min<size_t>(highest, fat.entry.size() - 1));
        for (uint32_t n = 2; n <= top; ++n)
            if (n != k && n != p && fat.entry[n] == k) r.repaired.push_back(static_cast<Cluster>(n));
    }
    // A cluster that links to itself ends its chain here as well.
    const Cluster bridge = endsChain(fat, e) || e == k ? fat.endMark : e;
    if (r.repaired.empty() && bridge != fat.endMark) r.firstOfFile = true;
    for (Cluster q : r.repaired) fat.entry[q] = bridge;
    entry = fat.badMark;
    return r;
}

bool clusterReadable(int drive, const disk::DriveParams& dp, Cluster k, uint8_t* buffer) {
    const uint32_t first = disk::clusterFirstSector(dp, k);
    const uint16_t count = disk::sectorsPerCluster(dp);
    for (uint16_t i = 0; i < count; ++i)
        if (disk::readFromMedium(drive, first + i, 1, buffer) != 0) return false;
    return true;
}

bool clusterReadableAhead(int drive, const disk::DriveParams& dp, Cluster k, Cluster last, CheckAhead& ahead) {
    if (k >= ahead.readFirst && k < ahead.readEnd) return true;
    const uint16_t perCluster = disk::sectorsPerCluster(dp);
    const uint32_t first = disk::clusterFirstSector(dp, k);
    const uint32_t bytes = disk::clusterBytes(dp);
    // Clusters in one span: as many as kCheckSpanBytes hold, in at most
    // 65535 sectors, and none past the range.
    uint32_t span = bytes == 0 ? 1 : std::max<uint32_t>(1, kCheckSpanBytes / bytes);
    span = std::min<uint32_t>(span, 0xFFFFu / std::max<uint16_t>(perCluster, 1));
    span = std::min<uint32_t>(span, last >= k ? last - k + 1u : 1u);
    if (k >= ahead.singlyEnd && span > 1) {
        if (disk::verifyOnMedium(drive, first, static_cast<uint16_t>(span * perCluster)) == 0) {
            ahead.readFirst = k;
            ahead.readEnd = static_cast<Cluster>(k + span);
            return true;
        }
        ahead.singlyEnd = static_cast<Cluster>(k + span);
    }
    if (disk::verifyOnMedium(drive, first, perCluster) == 0) return true;
    if (perCluster == 1) return false;
    for (uint16_t i = 0; i < perCluster; ++i)
        if (disk::verifyOnMedium(drive, first + i, 1) != 0) return false;
    return true;
}

namespace {

using namespace screen;

// The row of report line n: the lines fill rows 4 .. H - 3, then start
// again at row 4. While the dump panel is shown they stop above its
// separator (rows 4 .. gridRows + 5), so that neither wipes the other.
int reportRow(const FatEditorState& st, Cluster n) {
    const int rows = st.dump.shown ? st.layout.gridRows + 2 : st.H - 6;
    return 4 + n % std::max(rows, 1);
}

// The row of report line n, cleared from column 55 to 77: once the lines
// wrap, a shorter line must show nothing of the older one below it.
int freshReportRow(const FatEditorState& st, Cluster n) {
    const int y = reportRow(st, n);
    putAt(55, y, "                       ", colNormal);
    return y;
}

}  // namespace

void startCheck(FatEditorState& st) {
    const auto highest = static_cast<int32_t>(st.highest);
    const int32_t first = askClusterNumber(st, Message::askCheckFirst);
    if (first < 2 || first > highest) return;
    const int32_t last = askClusterNumber(st, Message::askCheckLast);
    if (last < 0 || last > highest || last < first) return;
    st.checkFirst = static_cast<Cluster>(first);
    st.checkLast = static_cast<Cluster>(last);
    st.activity = Activity::Check;
    emptyChainBuffer(st);
    st.viewMode = ViewMode::Edit;
    placeCursor(st, st.checkFirst);
    drawFatGrid(st, -1);
    clearRightPanel();
    // The panel's clearing takes the dump panel's separator and header with
    // it: they stand again, below the rows the report uses.
    if (st.dump.shown) drawDumpFrame(st);
    drawModeWord(st);
    refreshRows(originY + 4, originY + st.layout.gridRows + 5);
    st.checkLine = 0;
    st.checkAhead = CheckAhead{};
}

void checkCursorCluster(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    const bool readable = clusterReadableAhead(st.drive, *st.dp, k, st.checkLast, st.checkAhead);
    st.dump.bufferHolds = false;
    if (readable) return;
    const int y = freshReportRow(st, st.checkLine);
    char number[5];
    hex4(k, number);
    putAt(55, y, number, colNormal);
    const CheckRepair r = markUnreadable(*st.fat, st.highest, k);
    switch (r.finding) {
    case CheckFinding::free:
        putAt(60, y, SJ("未使用　"), colCheckFree);
        putAt(68, y, SJ("登録します"), colNormal);
        st.fatEdited = true;
        break;
    case CheckFinding::marked:
        putAt(60, y, SJ("登録済　"), colCheckMarked);
        putAt(68, y, "        ", colNormal);
        break;
    case CheckFinding::used:
        putAt(60, y, SJ("使用中　"), colCheckUsed);
        putAt(68, y, SJ("登録＆修復"), colNormal);
        if (r.firstOfFile) {
            ++st.checkLine;
            putAt(60, freshReportRow(st, st.checkLine), SJ("ファイルの先頭！"), colNormal);
        }
        // A further cluster that linked to k (a cross-link) was repaired as
        // well: a line of its own names it.
        for (size_t i = 1; i < r.repaired.size(); ++i) {
            ++st.checkLine;
            const int row = freshReportRow(st, st.checkLine);
            hex4(r.repaired[i], number);
            putAt(55, row, number, colNormal);
            putAt(60, row, SJ("使用中　"), colCheckUsed);
            putAt(68, row, SJ("修復"), colNormal);
        }
        st.fatEdited = true;
        break;
    }
    ++st.checkLine;
    refreshRows(originY + 3, originY + st.H - 1);
}

void continueCheck(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    uint8_t ch = 0;
    if (readKey(ch, true) != noKey) {
        report(18, kReportRow, message(Message::checkStopped));
        st.activity = Activity::Plain;
        st.redrawAll = true;
    }
    if (k >= st.checkLast) {
        report(18, kReportRow, message(Message::checkFinished));
        st.activity = Activity::Plain;
        st.redrawAll = true;
        return;
    }
    if (++st.cursorCol == st.layout.perRow) {
        st.cursorCol = 0;
        ++st.cursorRow;
        if (!rowShown(st, st.cursorRow)) scrollForward(st);
    }
}

}  // namespace fat

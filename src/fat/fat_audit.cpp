// Audit (Ctrl+F7): the volume's consistency check on the editor's table,
// its findings listed in the right panel one a line, paged like the surface
// check's report. Up and Down choose a finding, Enter takes the cursor to
// its cluster, 1 and 2 take copy 1's or copy 2's value of a differing entry
// (on the summary line: of every one); Esc closes the list. The list itself
// changes nothing.
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/volume_check.h"
#include "fat/fat_internal.h"
#include "screen/command_keys.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace fat {

using namespace screen;

namespace {

using disk::Finding;
using disk::FindingKind;

constexpr int kLineColumn = 55;
constexpr int kLineWidth = 23;  // columns 55 .. 77

// Lines a page of the list shows: rows 4 .. H - 3.
int pageLines(const FatEditorState& st) { return st.H - 6 > 0 ? st.H - 6 : 1; }

// A finding as its panel line: the cluster (or "----"), then what is wrong.
std::string panelLine(const FatEditorState& st, const Finding& f) {
    char head[8];
    // Differing copies may concern entries 0 and 1, which are table entries but no clusters, so
    // their number is shown too; in the other kinds a number below 2 gives the dashes.
    if (f.cluster >= 2 || f.kind == FindingKind::fatCopyDiffers)
        std::snprintf(head, sizeof head, "%04X ", f.cluster);
    else
        std::snprintf(head, sizeof head, "---- ");
    char tail[40];
    const int w = fatfmt::hexDigits(st.width);
    switch (f.kind) {
    case FindingKind::lostChain: std::snprintf(tail, sizeof tail, "lost  len %u", f.count); break;
    case FindingKind::crossLink: std::snprintf(tail, sizeof tail, "cross-linked"); break;
    case FindingKind::chainLoop: std::snprintf(tail, sizeof tail, "loops back"); break;
    case FindingKind::linkPastEnd: std::snprintf(tail, sizeof tail, "link %0*X too far", w, f.value); break;
    case FindingKind::linkToFree: std::snprintf(tail, sizeof tail, "free in a chain"); break;
    case FindingKind::linkToBad: std::snprintf(tail, sizeof tail, "bad in a chain"); break;
    case FindingKind::sizeMismatch: std::snprintf(tail, sizeof tail, "size/chain %u cl", f.count); break;
    case FindingKind::badFirstCluster: std::snprintf(tail, sizeof tail, "first cl. %X", f.value); break;
    case FindingKind::dirHasSize: std::snprintf(tail, sizeof tail, "dir with size"); break;
    case FindingKind::badName: std::snprintf(tail, sizeof tail, "bad name"); break;
    case FindingKind::longNameChecksum: std::snprintf(tail, sizeof tail, "LFN checksum"); break;
    case FindingKind::longNameOrder: std::snprintf(tail, sizeof tail, "LFN order"); break;
    case FindingKind::badDotRecord: std::snprintf(tail, sizeof tail, "bad '%s' record", f.value == 1 ? "." : ".."); break;
    case FindingKind::unreadableDir: std::snprintf(tail, sizeof tail, "dir unreadable"); break;
    case FindingKind::fatCopyDiffers:
        std::snprintf(tail, sizeof tail, "1:%0*X 2:%0*X", w, f.value, w, f.value2);
        break;
    case FindingKind::fatCopiesSummary:
        // Replaces the dashes set above, since this line speaks of the whole table and not of one
        // cluster.
        std::snprintf(head, sizeof head, "FAT  ");
        std::snprintf(tail, sizeof tail, "%u entries differ", f.count);
        break;
    case FindingKind::fatCopyUnreadable: std::snprintf(tail, sizeof tail, "copy %u unreadable", f.value); break;
    }
    std::string line = std::string(head) + tail;
    // Pads or cuts to exactly 23 columns, so the cursor colour covers the full row: "0005 lost
    // len 12" has 17 characters and gets 6 spaces.
    line.resize(kLineWidth, ' ');
    return line;
}

// The report is filled once when the list opens and not renewed, so its lines keep the values
// found then, even after takeCopy has changed the table. selected indexes report.findings and
// stays 0 when there are none, so test for an empty list before using it.
struct AuditList {
    disk::CheckReport report;
    int selected = 0;
};

void drawList(const FatEditorState& st, const AuditList& list) {
    const int lines = pageLines(st);
    // Rounds down to the start of the page holding the selection: with 18 lines a page, selection
    // 40 gives 40 / 18 * 18 = 36. pageLines returns at least 1, so the division holds on any
    // screen height.
    const int first = list.selected / lines * lines;
    for (int i = 0; i < lines; ++i) {
        const int y = 4 + i;
        const int n = first + i;
        // Blanking comes before the test below, so rows after the last finding lose what the
        // previous page left there. fillCells gets the origin added here, while putAt is given
        // panel coordinates.
        fillCells(originX + kLineColumn, originY + y, ' ', colNormal, kLineWidth);
        if (n < static_cast<int>(list.report.findings.size())) {
            const std::string text = panelLine(st, list.report.findings[static_cast<size_t>(n)]);
            putAt(kLineColumn, y, text.c_str(), n == list.selected ? colCursor : colNormal);
        }
    }
    if (list.report.findings.empty()) putAt(kLineColumn, 4, SJ("異常はありません。"), colNormal);
    refreshRows(originY + 4, originY + 4 + lines - 1);
}

// 1 or 2 on a line of differing copies: that copy's value into the table,
// for the one entry or (summary line) every differing entry.
void takeCopy(FatEditorState& st, const AuditList& list, int copy) {
    // Needs at least one finding; auditVolume calls this only when count is above 0.
    const Finding& f = list.report.findings[static_cast<size_t>(list.selected)];
    if (f.kind != FindingKind::fatCopyDiffers && f.kind != FindingKind::fatCopiesSummary) {
        beep();
        return;
    }
    if (!askYes(kBoxX, kAskRow, copy == 2 ? SJ("ＦＡＴ２の値を使いますか") : SJ("ＦＡＴ１の値を使いますか")))
        return;
    // Both cases run through the single-entry findings. The summary line carries just a count, so
    // taking a copy there changes the entries that have a line of their own.
    for (const Finding& d : list.report.findings) {
        if (d.kind != FindingKind::fatCopyDiffers) continue;
        if (f.kind == FindingKind::fatCopyDiffers && d.cluster != f.cluster) continue;
        const uint16_t v = static_cast<uint16_t>(copy == 2 ? d.value2 : d.value);
        // An entry that already holds the chosen value is passed over, so taking the same copy
        // twice does not by itself mark the table as edited.
        if (entryOf(st, d.cluster) == v) continue;
        setEntry(st, d.cluster, v);
        st.fatEdited = true;
    }
    drawFatGrid(st, -1);
}

}  // namespace

// Checks the editor's table as it stands in memory, then handles keys until the list is closed or
// Enter jumps to a cluster. Both ways out set redrawAll, because the list has overwritten the
// right panel.
void auditVolume(FatEditorState& st) {
    AuditList list;
    disk::checkVolume(st.drive, *st.dp, *st.fat, list.report);
    clearRightPanel();
    drawList(st, list);
    const int count = static_cast<int>(list.report.findings.size());
    for (;;) {
        uint8_t plain = 0;
        const uint8_t code = waitCommand(fatKeys, &plain);
        // Stays 0 for keys that do not move the selection; their break leaves only the switch, and
        // the loop waits for the next key.
        int move = 0;
        switch (code) {
        case keyUp: move = -1; break;
        case keyDown: move = 1; break;
        case keyPgUp:
        case keyShiftUp: move = -pageLines(st); break;
        case keyPgDn:
        case keyShiftDown: move = pageLines(st); break;
        case keyEnter: {
            if (count == 0) {
                beep();
                break;
            }
            const Cluster k = list.report.findings[static_cast<size_t>(list.selected)].cluster;
            // Findings about no cluster carry 0, and entries 0 and 1 are not clusters, so Enter
            // stays in the list for them, as it does for a number above the highest cluster.
            if (k < 2 || k > st.highest) {
                beep();
                break;
            }
            if (st.viewMode == ViewMode::View) st.viewMode = ViewMode::Edit;
            placeCursor(st, k);
            st.redrawAll = true;
            return;
        }
        case keyEsc:
        case keyF(10):
        case keyCtrlF(7): st.redrawAll = true; return;
        case 0:
            if ((plain == '1' || plain == '2') && count > 0) {
                takeCopy(st, list, plain - '0');
                // The redrawn line still shows both copies' values, so the other copy can be taken
                // afterwards.
                drawList(st, list);
            } else {
                beep();
            }
            break;
        default: beep(); break;
        }
        if (move != 0 && count > 0) {
            int to = list.selected + move;
            // Keeps the selection within 0 .. count - 1: with 30 findings, a page of 18 down from
            // 25 gives 43 and stops at 29, and a page up from 5 gives -13 and stops at 0.
            to = to < 0 ? 0 : to >= count ? count - 1 : to;
            list.selected = to;
            drawList(st, list);
        }
    }
}

}  // namespace fat

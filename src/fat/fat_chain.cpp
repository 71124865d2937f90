// Chain trace and chain building: the trace that follows the cursor, its
// panel, and the chain built by hand with Enter, Shift+Enter, Backspace, F3
// and Esc. Also the one place the editor calls the FAT's chain operations.
#include "fat/fat_internal.h"
#include "fat/fat_ops.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace fat {

using namespace screen;

// ---- The FAT's chain operations ----------------------------------------

Cluster fatNext(const FatEditorState& st, Cluster k) { return disk::nextCluster(*st.fat, k); }
Cluster fatPrev(const FatEditorState& st, Cluster k) { return disk::prevCluster(*st.fat, k); }
Cluster fatNextFree(const FatEditorState& st, Cluster k) { return disk::nextFreeCluster(*st.fat, k); }
Cluster fatPrevFree(const FatEditorState& st, Cluster k) { return disk::prevFreeCluster(*st.fat, k); }
// A cluster 2 .. highest whose entry ends its chain with a value other than
// endMark (any value above highest but badMark): the table's walks do not
// take it as part of a chain, the editor does, as the check and Delete do.
bool endsOnOtherMark(const FatEditorState& st, Cluster k) {
    if (k < 2 || k > st.highest) return false;
    const Cluster e = entryOf(st, k);
    return e != st.endMark && endsChain(*st.fat, e);
}

Cluster fatHead(const FatEditorState& st, Cluster k) {
    if (endsOnOtherMark(st, k)) return chainStartOf(*st.fat, st.highest, k);
    return disk::chainHead(*st.fat, k);
}
Cluster fatTail(const FatEditorState& st, Cluster k) { return disk::chainTail(*st.fat, k); }
int32_t fatLength(const FatEditorState& st, Cluster head) {
    if (endsOnOtherMark(st, head)) return 1;
    return disk::chainLength(*st.fat, head);
}
uint32_t fatFreeCount(const FatEditorState& st) { return disk::countFreeClusters(*st.fat); }
void fatListIntoBuffer(FatEditorState& st, Cluster head) {
    if (endsOnOtherMark(st, head) && st.chainCapacity >= 2) {
        st.chain[0] = head;
        st.chain[1] = st.endMark;
        return;
    }
    disk::chainList(*st.fat, head, st.chain.get(), st.chainCapacity);
}

// ---- Trace and chain building ------------------------------------------

namespace {

void put(int x, int y, const char* text, uint8_t attr) { putAt(x, y, text, attr); }

const char kBlank14[] = "              ";
const char kBlank22[] = "                      ";

// The six-column value field ending in column 77.
void putValue(int y, const char* text) {
    // Blanked first, since a shorter number would leave digits of the previous one standing.
    put(72, y, "      ", colNormal);
    putRightAligned(y, text, colNormal);
}

void putClusterValue(int y, uint32_t value) {
    char digits[12];
    formatPanelHex(value, digits);
    putValue(y, digits);
}

void putCountValue(int y, uint32_t value) {
    char digits[12];
    formatPanelDecimal(value, digits);
    putValue(y, digits);
}

// Blanks the activity panel from row 11 down to lastRow.
void blankPanel(int lastRow) {
    // The widths are those of the captions: 14 columns from 58 in row 11, 22 columns from 56 in
    // the rows below.
    put(58, 11, kBlank14, colFatTrace);
    for (int y = 12; y <= lastRow; ++y) put(56, y, kBlank22, colFatTrace);
}

Cluster lastInChain(const FatEditorState& st) { return st.chain[st.chainCount - 1]; }

void append(FatEditorState& st, Cluster k) {
    // Every cluster of a chain being built is a different one, so the
    // buffer always has room; the test keeps it so on any FAT.
    if (static_cast<size_t>(st.chainCount) + 1 >= st.chainCapacity) return;
    setEntry(st, lastInChain(st), k);
    st.chain[st.chainCount++] = k;
    st.chain[st.chainCount] = st.endMark;
}

// The tests Enter and Shift+Enter share: a free cluster of 2 .. highest
// that is not the chain's open end. False after the message.
bool addable(FatEditorState& st, Cluster k) {
    if (k < 2 || k > st.highest || entryOf(st, k) != 0) {
        report(kBoxX, kReportRow, message(Message::chooseFree));
        return false;
    }
    if (k == lastInChain(st)) {
        report(kBoxX, kReportRow, message(Message::alreadyChained));
        return false;
    }
    return true;
}

void startChain(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    const Cluster v = entryOf(st, k);
    // Every end value counts as the last cluster of a chain (an end other
    // than endMark is given back by Esc as it was).
    if (k < 2 || k > st.highest || (v != 0 && !endsChain(*st.fat, v))) {
        report(kBoxX, kReportRow, message(Message::chooseChainStart));
        return;
    }
    st.activity = Activity::Chain;
    size_t p = 0;
    if (v == 0) {
        st.chain[0] = k;
        st.traceHead = k;
    } else {
        st.traceHead = fatHead(st, k);
        fatListIntoBuffer(st, st.traceHead);
        while (p < st.chainCapacity && st.chain[p] != st.endMark && st.chain[p] != k) ++p;
        // A chain whose list does not reach k (its head walk ended on a
        // loop): k is lengthened on its own.
        if (p >= st.chainCapacity || st.chain[p] != k) {
            p = 0;
            st.chain[0] = k;
            st.traceHead = k;
        }
    }
    st.chainStartSlot = static_cast<uint16_t>(p);
    st.chainStartValue = v;
    st.chainCount = static_cast<uint16_t>(p + 1);
    st.chain[p + 1] = st.endMark;
    drawFatGrid(st, -1);
    drawActivityCaptions(st);
    refreshRows(originY + 11, originY + 17);
}

void endChain(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    if (k < 2 || k > st.highest || entryOf(st, k) != 0) {
        report(kBoxX, kReportRow, message(Message::chooseFree));
        return;
    }
    setEntry(st, lastInChain(st), k);
    setEntry(st, k, st.endMark);
    emptyChainBuffer(st);
    drawFatGrid(st, -1);
    blankPanel(17);
    st.activity = Activity::Trace;
    st.fatEdited = true;
    st.redrawAll = true;
}

}  // namespace

void emptyChainBuffer(FatEditorState& st) {
    st.chain[0] = st.endMark;
    st.chainCount = 0;
}

bool inChainBuffer(const FatEditorState& st, Cluster k) {
    for (size_t i = 0; i < st.chainCapacity && st.chain[i] != st.endMark; ++i)
        if (st.chain[i] == k) return true;
    return false;
}

void followCursor(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    if (inChainBuffer(st, k)) return;
    st.traceHead = fatHead(st, k);
    fatListIntoBuffer(st, st.traceHead);
    drawFatGrid(st, -1);
}

void drawActivityCaptions(const FatEditorState& st) {
    if (st.activity == Activity::Trace) {
        put(58, 11, SJ("ＴＲＡＣＥ情報"), colFatTrace);
        put(56, 12, SJ("現在のｸﾗｽﾀ  　"), colFatTrace);
        put(56, 13, SJ("先頭のｸﾗｽﾀ    "), colFatTrace);
        put(56, 14, SJ("最後のｸﾗｽﾀ  　"), colFatTrace);
        put(56, 15, SJ("総ｸﾗｽﾀ数      "), colFatTrace);
    } else if (st.activity == Activity::Chain) {
        put(58, 11, SJ("ＣＨＡＩＮ情報"), colFatChain);
        put(56, 12, SJ("先頭のｸﾗｽﾀ    "), colFatChain);
        put(56, 13, SJ("現在のｸﾗｽﾀ  　"), colFatChain);
        put(56, 14, SJ("総ｸﾗｽﾀ数      "), colFatChain);
        put(56, 15, "<RET><S+RET>CHAIN     ", colFatChain);
        put(56, 16, "<BS>UNDO  <F3>END     ", colFatChain);
        put(56, 17, "<ESC>CANCEL           ", colFatChain);
    }
}

void drawActivityValues(const FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    if (st.activity == Activity::Trace) {
        putClusterValue(12, k);
        putClusterValue(13, st.traceHead);
        putClusterValue(14, fatTail(st, k));
        const int32_t length = fatLength(st, st.traceHead);
        if (length < 0) {
            put(72, 15, "      ", colNormal);
            put(72, 15, "LOOP", colNormal);
        } else {
            putCountValue(15, static_cast<uint32_t>(length));
        }
        refreshRows(originY + 12, originY + 15);
    } else if (st.activity == Activity::Chain) {
        putClusterValue(12, st.traceHead);
        putClusterValue(13, k);
        putCountValue(14, st.chainCount);
        refreshRows(originY + 12, originY + 14);
    }
}

// Switches between Plain and Trace. While a chain is being built it does nothing, because both
// branches would overwrite the buffer that holds that chain.
void toggleTrace(FatEditorState& st) {
    if (st.activity == Activity::Plain) {
        st.traceHead = fatHead(st, cursorCluster(st));
        fatListIntoBuffer(st, st.traceHead);
        st.activity = Activity::Trace;
        drawActivityCaptions(st);
        drawFatGrid(st, -1);
    } else if (st.activity == Activity::Trace) {
        st.activity = Activity::Plain;
        emptyChainBuffer(st);
        drawFatGrid(st, -1);
        blankPanel(15);
    } else {
        return;
    }
    refreshRows(originY + 11, originY + 15);
}

// One key both opens and closes a chain. Starting from Trace needs no clearing, since startChain
// fills the buffer anew.
void chainKey(FatEditorState& st) {
    if (st.activity == Activity::Chain)
        endChain(st);
    else if (st.activity == Activity::Plain || st.activity == Activity::Trace)
        startChain(st);
}

void addCluster(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    if (!addable(st, k)) return;
    append(st, k);
    drawFatGrid(st, -1);
}

void addRun(FatEditorState& st) {
    const Cluster k = cursorCluster(st);
    if (!addable(st, k)) return;
    for (uint32_t j = static_cast<uint32_t>(lastInChain(st)) + 1; j <= k; ++j)
        if (entryOf(st, static_cast<Cluster>(j)) == 0) append(st, static_cast<Cluster>(j));
    drawFatGrid(st, -1);
}

// Works only with the cursor on the open end, and never removes the cluster the building started
// from.
void takeBack(FatEditorState& st) {
    if (cursorCluster(st) != lastInChain(st) || st.chainCount <= st.chainStartSlot + 1) return;
    // The removed cluster's own entry was never written, so only the link to it is cleared. The
    // cluster before it becomes the open end and reads 0, even a start cluster that first held
    // endMark; chainStartValue still keeps that value for cancelChain.
    setEntry(st, st.chain[st.chainCount - 2], 0);
    --st.chainCount;
    st.chain[st.chainCount] = st.endMark;
    drawFatGrid(st, -1);
}

void cancelChain(FatEditorState& st) {
    for (size_t i = st.chainStartSlot; i < st.chainCapacity && st.chain[i] != st.endMark; ++i) setEntry(st, st.chain[i], 0);
    // The loop has zeroed the start cluster too, so its old value goes back afterwards. The added
    // clusters were free before, so 0 is already right for them.
    setEntry(st, st.chain[st.chainStartSlot], st.chainStartValue);
    emptyChainBuffer(st);
    st.activity = Activity::Plain;
    drawFatGrid(st, -1);
    blankPanel(17);
    drawCounts(st);
    refreshRows(originY + 9, originY + 17);
}

bool chainLinksHold(const FatEditorState& st) {
    if (st.chainCount == 0) return false;
    for (size_t i = st.chainStartSlot; i + 1 < st.chainCount; ++i)
        if (entryOf(st, st.chain[i]) != st.chain[i + 1]) return false;
    // The open end still free (on a chain being lengthened with nothing
    // added yet, the start cluster may still hold its end mark).
    const Cluster e = entryOf(st, lastInChain(st));
    return e == 0 || (st.chainCount == st.chainStartSlot + 1 && e == st.chainStartValue);
}

// Forgets the chain without touching any FAT entry, unlike cancelChain, which puts the entries
// back first.
void dropChain(FatEditorState& st) {
    emptyChainBuffer(st);
    st.activity = Activity::Plain;
    blankPanel(17);
    st.redrawAll = true;
}

}  // namespace fat

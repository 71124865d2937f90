// Field edits of the record under the cursor: the attribute and date/time
// dialogs, the file/directory turn, size, first cluster and long name.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "directory/dir_internal.h"
#include "directory/dir_ops.h"
#include "disk/longname.h"
#include "format/fatfmt.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"

namespace directory {

using namespace screen;

namespace {

// The dialog's box: the title and its fixed text in lines of 30 bytes, four
// rows high for one line and five for two. Its edit line is y + h - 2.
bool openDialog(Box& b, int column, int row, const std::string& text) {
    return openBox(b, column, row, messageLineCount(text.c_str()) + 3, text.c_str(), colBoxDialog);
}

// The next key, waiting: a character or a key code in ch.
KeyRead dialogKey(uint8_t& ch) {
    // readKey can come back with noKey, so the loop asks again until there is something to act on.
    // Callers can therefore take ch as filled in.
    for (;;) {
        const KeyRead r = readKey(ch, false);
        if (r != noKey) return r;
    }
}

// other hands the key back to the dialog, which tries it as input of its own: Space in the
// attribute dialog, a digit or Backspace in the date dialog.
enum class FieldKey { other, moved, accept, cancel };

// The keys both dialogs share: Left and Right move between the fields 0 ..
// last (moved only when the field changed), Enter accepts, ESC cancels.
FieldKey fieldKey(KeyRead kind, uint8_t code, int& current, int last) {
    // Characters leave here before the code comparisons, so a typed byte that happens to equal a
    // key code is not taken for Enter, ESC or an arrow.
    if (kind != codeKey) return FieldKey::other;
    if (code == keyEnter) return FieldKey::accept;
    if (code == keyEsc) return FieldKey::cancel;
    // Left on field 0 and Right on the last field fall through to other. The date dialog relies on
    // that: a key that moved nothing must not restart the number being typed.
    if (code == keyLeft && current > 0) --current;
    else if (code == keyRight && current < last) ++current;
    else return FieldKey::other;
    return FieldKey::moved;
}

// A value of 0 to 99 right-aligned in two columns.
void putNumber2(int x, int y, int value, uint8_t colour) {
    char digits[4];
    const int n = formatDecimal(static_cast<uint64_t>(value), digits);
    // The digits are picked by their count n: 7 gives n = 1 and " 7", 42 gives n = 2 and "42". The
    // blank also wipes a tens digit left from the previous value.
    char t[3] = {' ', digits[n - 1], 0};
    if (n > 1) t[0] = digits[n - 2];
    putText(x, y, t, colour);
}

}  // namespace

bool attributeDialog(int column, int row, const char* title, uint8_t& attributes) {
    Box b;
    if (!openDialog(b, column, row, std::string(title) + SJS("の属性を変更します<spa>変更<ret>決定<esc>中止"))) return false;
    // bits and letters run in parallel, in the order of the listing's flag columns; on[] and the
    // cursor use the same index.
    static constexpr uint8_t bits[4] = {0x01, 0x02, 0x04, 0x20};
    static constexpr char letters[4] = {'R', 'H', 'S', 'A'};
    bool on[4];
    for (int i = 0; i < 4; ++i) on[i] = (attributes & bits[i]) != 0;
    int ax = originX + b.x, line = originY + b.y + b.h - 2;
    int current = 0;
    bool accepted = false;
    // ax and line are captured by reference, so the resize handler below can move the fields by
    // assigning to them. The four letters stand 10, 13, 16 and 19 columns from ax.
    auto draw = [&] {
        for (int i = 0; i < 4; ++i) {
            char t[2] = {on[i] ? letters[i] : '-', 0};
            putText(ax + 10 + 3 * i, line, t, i == current ? colDialogCursor : colBoxText);
        }
    };
    // The positions are worked out again from the reopened box before anything is drawn. on[] and
    // current are left alone, so a resize in the middle of an edit loses no input.
    RedrawOnResize reopen([&] {
        reopenBox(b);
        ax = originX + b.x;
        line = originY + b.y + b.h - 2;
        draw();
    });
    for (;;) {
        draw();
        refreshRows(line, line);
        uint8_t ch = 0;
        const KeyRead r = dialogKey(ch);
        const FieldKey k = fieldKey(r, ch, current, 3);
        if (k == FieldKey::accept || k == FieldKey::cancel) {
            accepted = k == FieldKey::accept;
            break;
        }
        if (r == characterKey && ch == ' ') on[current] = !on[current];
    }
    closeBox(b);
    if (!accepted) return false;
    // The volume label and directory bits are not offered here and pass through unchanged; R, H, S
    // and A are rebuilt from on[]. For example 0x31 with H switched on keeps 0x10 and gains 0x01,
    // 0x02 and 0x20, which makes 0x33.
    uint8_t value = attributes & 0x18;
    for (int i = 0; i < 4; ++i)
        if (on[i]) value |= bits[i];
    attributes = value;
    return true;
}

bool dateTimeDialog(int column, int row, const char* title, uint16_t& date, uint16_t& time, DateTimeMode mode) {
    // The mode selects the caption and nothing else: all six fields are shown and can be edited in
    // each mode, and the caller decides which results it stores.
    const char* fixed = mode == DateTimeMode::modification ? SJ("の更新日時の変更  <0-9>変更<ret>決定<esc>中止")
                        : mode == DateTimeMode::creation   ? SJ("の作成日時の変更  <0-9>変更<ret>決定<esc>中止")
                                                           : SJ("のアクセス日付の変更 <0-9>変更<ret>決定<esc>中止");
    Box b;
    if (!openDialog(b, column, row, std::string(title) + fixed)) return false;
    // The date word holds years since 1980 in 7 bits, then month and day; the time word holds
    // hour, minute and seconds in steps of two. The year is shown with two digits: a stored 44
    // gives 124 % 100 = 24.
    int v[6] = {(((date >> 9) & 0x7F) + 80) % 100, (date >> 5) & 0x0F, date & 0x1F,
                (time >> 11) & 0x1F,           (time >> 5) & 0x3F, (time & 0x1F) * 2};
    int ax = originX + b.x, line = originY + b.y + b.h - 2;
    int current = 0, accumulator = 0;
    bool accepted = false;
    auto draw = [&] {
        // Each field is two columns wide and starts at ax + 7 + 3 * i, so the separators go into
        // the gaps at 9, 12, 18 and 21. The gap at 15 stays blank and parts the date from the
        // time.
        putText(ax + 9, line, "-", colBoxText);
        putText(ax + 12, line, "-", colBoxText);
        putText(ax + 18, line, ":", colBoxText);
        putText(ax + 21, line, ":", colBoxText);
        for (int i = 0; i < 6; ++i) putNumber2(ax + 7 + 3 * i, line, v[i], i == current ? colDialogCursor : colBoxText);
    };
    RedrawOnResize reopen([&] {
        reopenBox(b);
        ax = originX + b.x;
        line = originY + b.y + b.h - 2;
        draw();
    });
    for (;;) {
        draw();
        refreshRows(line, line);
        uint8_t ch = 0;
        const KeyRead r = dialogKey(ch);
        const FieldKey k = fieldKey(r, ch, current, 5);
        if (k == FieldKey::accept || k == FieldKey::cancel) {
            accepted = k == FieldKey::accept;
            break;
        }
        // A fresh accumulator makes the first digit typed in the new field replace its value
        // instead of extending it.
        if (k == FieldKey::moved) {
            accumulator = 0;
        } else if (r == characterKey && ch >= '0' && ch <= '9') {
            // The last two digits count: typing 1, 2, 3 gives 1, 12 and then 23, which keeps the
            // value within the two columns putNumber2 can show.
            accumulator = (accumulator * 10 + (ch - '0')) % 100;
            v[current] = accumulator;
        } else if (r == 2 && ch == keyBackspace && accumulator > 0) {
            // Takes back the last digit typed, 23 to 2 to 0. With the accumulator at 0 this branch
            // is not reached, so Backspace leaves a value alone that has not been typed over.
            accumulator /= 10;
            v[current] = accumulator;
        }
    }
    closeBox(b);
    if (!accepted) return false;
    // Undoes the two-digit year: 80 to 99 stand for 1980 to 1999 and 0 to 79 for 2000 to 2079. So
    // 24 gives -56, then 44.
    int y = v[0] - 80;
    if (y < 0) y += 100;
    // The masks keep each number inside its own bits, so that it cannot spill into the
    // neighbouring field.
    date = static_cast<uint16_t>(((y & 0x7F) << 9) + ((v[1] & 0x0F) << 5) + (v[2] & 0x1F));
    // Seconds are stored halved, so an odd one is rounded down: 59 is stored as 29 and reads back
    // as 58.
    time = static_cast<uint16_t>(((v[3] & 0x1F) << 11) + ((v[4] & 0x3F) << 5) + ((v[5] / 2) & 0x1F));
    return true;
}

// Takes leading blanks, one optional sign and then digits up to the first other character. Text
// without digits gives 0.
int64_t readSignedDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    // Once the value reaches 2^40 further digits are read but not added, so the multiplication
    // cannot overflow however long the input is.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < (int64_t{1} << 40)) value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

namespace {

// These views let the long-name unit helpers work on a record in place. They depend on DirEntry
// having the same byte layout as the 32-byte record on disk.
const uint8_t* bytesOf(const disk::DirEntry& e) { return reinterpret_cast<const uint8_t*>(&e); }
uint8_t* bytesOf(disk::DirEntry& e) { return reinterpret_cast<uint8_t*>(&e); }
// The units of the three groups start at 0, 5 and 11.
constexpr bool groupStart(int u) { return u == 0 || u == 5 || u == 11; }

}  // namespace

// The record just before slot s holds the start of the name, so the walk goes down from s - 1 to
// first. Each unit becomes one byte, at most 13 per record.
std::string longNameText(const disk::DirectoryImage& image, int s, int first) {
    std::string out;
    for (int k = s - 1; k >= first; --k) {
        bool skipGroup = false;
        for (int u = 0; u < fatfmt::lfn::unitsPerRecord; ++u) {
            if (groupStart(u)) skipGroup = false;
            if (skipGroup) continue;
            uint16_t unit = fatfmt::longNameUnit(bytesOf(image.entry[k]), u);
            // The fill value ends its group, not the name: reading resumes at the next group
            // start, as in formatLongNameLine. A zero unit ends the whole name.
            if (unit == 0xFFFF) {
                skipGroup = true;
                continue;
            }
            if (unit == 0x0000) return out;
            // Half-width katakana move to their single-byte codes, for example 0xFF71 to 0x71 +
            // 0x40 = 0xB1. Other units keep their low byte.
            out += static_cast<char>(unit >= 0xFF60 && unit <= 0xFF9F ? (unit & 0xFF) + 0x40 : unit & 0xFF);
        }
    }
    return out;
}

// Rewrites the records in place, in the order longNameText reads them; the caller keeps the text
// within 13 bytes per record. With three records and 20 bytes, the first takes 13, the second
// takes 7, a zero unit and five fill units, and the third is marked deleted.
void storeLongName(disk::DirectoryImage& image, int s, int first, const std::string& text) {
    size_t p = 0;
    for (int k = s - 1; k >= first; --k) {
        disk::DirEntry& e = image.entry[k];
        if (p >= text.size()) {
            e.name[0] = 0xE5;
            continue;
        }
        // Behind the text one 0x0000 unit ends the name where the record has
        // room for it (readers take the 0xFFFF fill for characters
        // otherwise), then the fill.
        bool ended = false;
        for (int u = 0; u < fatfmt::lfn::unitsPerRecord; ++u) {
            if (p < text.size()) {
                const auto c = static_cast<uint8_t>(text[p++]);
                // The reverse of the katakana step in longNameText: 0xB1 + 0xFEC0 = 0xFF71.
                fatfmt::setLongNameUnit(bytesOf(e), u, c >= 0xA6 && c <= 0xDF ? static_cast<uint16_t>(c + 0xFEC0) : c);
            } else {
                fatfmt::setLongNameUnit(bytesOf(e), u, ended ? 0xFFFF : 0x0000);
                ended = true;
            }
        }
        // True in just one record, the one that took the last byte, because later passes leave
        // through the deletion branch above. name[0] of a long-name record is its order byte, so a
        // shortened name gets its end mark here.
        if (p >= text.size()) e.name[0] |= fatfmt::lfn::lastMark;
    }
}

namespace {

// A reference into the image: assigning to a field changes the directory in memory at once, and
// the disk follows when the changes are written.
disk::DirEntry& cursorRecord(DirectoryEditorState& e) { return e.image->entry[e.cursorSlot]; }
std::string titleOf(const disk::DirEntry& r) { return questionName(r).substr(0, 12); }

// The cursor's line again, and the counts, which an attribute or the
// directory bit moves from one class to another.
void lineChanged(DirectoryEditorState& e) {
    // Without this flag, leaving the directory would not ask about the edit and writeChanges would
    // not write the image.
    e.directoryChanged = true;
    drawCursorLine(e);
    drawInfoPanel(e);
}

void editStamp(DirectoryEditorState& e, DateTimeMode mode) {
    disk::DirEntry& r = cursorRecord(e);
    uint16_t date = mode == DateTimeMode::modification ? r.date : mode == DateTimeMode::creation ? r.createDate : r.accessDate;
    // An access stamp has a date but no time, so the dialog starts from zero and its time result
    // is dropped in the switch below.
    uint16_t time = mode == DateTimeMode::modification ? r.time : mode == DateTimeMode::creation ? r.createTime : 0;
    if (!dateTimeDialog(23, 10, titleOf(r).c_str(), date, time, mode)) return;
    switch (mode) {
    case DateTimeMode::modification: r.date = date, r.time = time; break;
    case DateTimeMode::creation: r.createDate = date, r.createTime = time; break;
    case DateTimeMode::access: r.accessDate = date; break;
    }
    lineChanged(e);
}

}  // namespace

void editAttributes(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    uint8_t a = r.attributes;
    if (!attributeDialog(23, 10, titleOf(r).c_str(), a)) return;
    r.attributes = a;
    lineChanged(e);
}

void editTime(DirectoryEditorState& e) { editStamp(e, DateTimeMode::modification); }
void editCreationTime(DirectoryEditorState& e) { editStamp(e, DateTimeMode::creation); }
void editAccessDate(DirectoryEditorState& e) { editStamp(e, DateTimeMode::access); }

void turnFileDirectory(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    const bool directory = (r.attributes & 0x10) != 0;
    std::string q = questionName(r) + (directory ? SJS("をファイルに変更しますか？") : SJS("をディレクトリに変更しますか？"));
    if (!askYes(q.c_str())) return;
    // Flips the directory bit alone, either way; size, first cluster and the clusters' contents
    // stay as they are.
    r.attributes ^= 0x10;
    lineChanged(e);
}

void editSize(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    const char* answer = messageBox(23, 10, SJ("変更したいサイズを入力して下さい（-1..ｸﾗｽﾀ数に合わせる）"), 9);
    // An empty answer leaves the record untouched and does not mark the directory as changed.
    if (answer[0] == 0) return;
    const int64_t n = readSignedDecimal(answer);
    if (n == -1) {
        // A chain that loops has no length to give a size from.
        const int32_t clusters = disk::chainLength(*e.fat, r.firstCluster);
        if (clusters < 0) {
            report(SJ("不正な入力です。"));
            return;
        }
        // The size becomes the full space of the chain: three clusters of 1024 bytes give 3072.
        r.size = disk::clusterBytes(*e.dp) * static_cast<uint32_t>(clusters);
    } else {
        r.size = static_cast<uint32_t>(n);
    }
    lineChanged(e);
}

void editFirstCluster(DirectoryEditorState& e) {
    disk::DirEntry& r = cursorRecord(e);
    const char* answer = messageBox(23, 10, SJ("変更したい「先頭クラスタの値」を入力して下さい（１６進）"), 4);
    if (answer[0] == 0) return;
    // Only the record's start value changes; the FAT chains stay as they are, and fatChanged is
    // not set.
    r.firstCluster = static_cast<uint16_t>(hexToLong(answer));
    lineChanged(e);
}

void editLongName(DirectoryEditorState& e) {
    const int s = e.cursorSlot;
    int first = 0;
    // Record 0 has nothing before it that could hold a long name. On success the set occupies
    // slots first to s - 1.
    if (s <= 0 || !disk::findLongNameSet(*e.image, s, first)) return;
    // The set is never enlarged, so its records fix the longest name: two records allow 26 bytes.
    const int limit = 13 * (s - first);
    // The zero filling provides the terminator behind the copied name, even when it takes up the
    // whole limit.
    std::vector<char> text(static_cast<size_t>(limit) + 2, 0);
    const std::string name = longNameText(*e.image, s, first);
    std::memcpy(text.data(), name.data(), std::min<size_t>(name.size(), static_cast<size_t>(limit)));
    if (editLine(23, 14, SJ("Long File Name の編集"), limit, text.data()) == 0) {
        storeLongName(*e.image, s, first, std::string(text.data()));
    }
    e.directoryChanged = true;
    // The set's records lie on the rows above the cursor, so the single-line redraw of lineChanged
    // would not show the new name.
    drawEntryList(e);
    // A shorter name marks the records it no longer needs deleted.
    drawInfoPanel(e);
}

}  // namespace directory

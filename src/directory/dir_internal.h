// The directory editor's state and the operations its parts share (listing,
// moves and write-back, record commands, field edits, copy and clean).
// Internal to src/directory and its tests.
#pragma once

#include "format/cluster.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "disk/directory.h"
#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "format/fatfmt.h"
#include "screen/command_keys.h"

namespace directory {

using fatfmt::Cluster;

constexpr int kPathSize = 256;  // bytes of currentPath, its terminator included

// The editor's state for one call of runDirectoryEditor. The position
// (currentPath, dirCluster, clusterLink) is copied in from the caller's
// DirectoryPosition and back out when the editor returns.
struct DirectoryEditorState {
    disk::DriveSession* session = nullptr;
    int drive = 0;                       // 0 = A:
    disk::DriveParams* dp = nullptr;     // the session's
    disk::FatTable* fat = nullptr;       // fatTable, shared with the other editors

    char currentPath[kPathSize] = "\\*.*";  // always ends with "\*.*"
    Cluster dirCluster = 0;                // 0 = root
    Cluster clusterLink = 0;               // cluster for the FAT editor, 0 = none

    disk::DirectoryImage* image = nullptr;  // the directory in memory
    int lastSlot = -1;                      // -1: empty list
    int cursorSlot = 0;
    int topSlot = 0;
    bool directoryChanged = false;
    bool fatChanged = false;
    // What the changes not yet written were ("Delete of A:\DOC\X.TXT"), the
    // label of the operation that writes them.
    std::string actions;

    int usable = 24;  // H: the list shows rows 5 .. H-3, H-7 lines
};

// ---- Record tests (dir_listing.cpp) --------------------------------------
// Deletion is the raw first byte 0xE5 only; 0x05 is a live name whose first
// character is the byte 0xE5.
inline bool isDeleted(const disk::DirEntry& r) { return r.name[0] == fatfmt::kDeleted; }
inline bool isLongName(const disk::DirEntry& r) {
    return (r.attributes & fatfmt::attr::longName) == fatfmt::attr::longName;
}

enum class EntryClass {
    systemFile,
    volumeLabel,
    directory,
    longName,
    userFile,
    deletedDirectory,
    deletedFile,
    deletedLongName,
};
constexpr int kEntryClasses = 8;

// ---- Listing (dir_listing.cpp) -----------------------------------------
constexpr int kShortLineLength = 50;
constexpr int kLongLineLength = 51;

// The listing line of one record (50 characters, 51 for a long-name record)
// and a terminator; returns its length.
int formatEntryLine(const disk::DirEntry& r, char line[kLongLineLength + 1]);
uint8_t entryColour(uint8_t attributes, bool selected);
EntryClass classifyEntry(const disk::DirEntry& r);
// The class counts of records 0 .. lastSlot.
void countClasses(const disk::DirectoryImage& image, int lastSlot, int counts[kEntryClasses]);
// The long-name checksum of the 11 name and extension bytes.
inline uint8_t shortNameChecksum(const uint8_t bytes[11]) { return fatfmt::shortNameChecksum(bytes); }
// "NAME.EXT" (at most 12 characters and a terminator): name up to its first
// blank with 0xE5 as '?' (0x05 as its real byte 0xE5), always a '.', the
// extension up to its first blank. `raw` keeps 0xE5 and turns a stored 0x05
// into 0xE5: the name the file services see.
void formatShortName(const disk::DirEntry& r, char out[13], bool raw = false);
// The name field, '.', the extension field (8 + 1 + 3 bytes and a
// terminator), as the questions show them; a zero byte ends each field early.
// A stored first byte 0x05 is shown as the 0xE5 it stands for.
void formatQuestionName(const disk::DirEntry& r, char out[13]);

// List row of a record (5 .. H-3) and the last list slot shown.
inline int listRow(const DirectoryEditorState& e, int slot) { return slot - e.topSlot + 5; }
inline int lastVisibleSlot(const DirectoryEditorState& e) { return e.topSlot + e.usable - 8; }

void drawEntryLine(int row, const disk::DirEntry& r);
// The line of record `slot` of the editor's image on a list row: its
// listing line, or for a record of an unreadable block a blank line with
// kLostMark in the size column.
void drawSlotLine(const DirectoryEditorState& e, int row, int slot);
constexpr const char* kLostMark = "    <ERR>";
void drawEntryList(const DirectoryEditorState& e);
// The INFO panel's counts, and the header's Total and Free from the FAT.
void drawInfoPanel(const DirectoryEditorState& e);
// The header's Total and Free, Free counted from the in-memory FAT.
void drawDriveSpace(const DirectoryEditorState& e);
// The record under the cursor, redrawn unselected on its row (when shown).
void drawCursorLine(const DirectoryEditorState& e);
void drawPathLine(const DirectoryEditorState& e);
// The path as the path line shows it: a name that starts with 0xE5 (a
// deleted directory entered) starts with '?'.
void markDeletedNames(char* path);
// Panels, titles, key bar and column header: the fixed parts of the screen.
void drawFixedParts(const char* infoTitle);
// The whole editor again at the screen's new size, the cursor in view.
void redrawAtNewSize(DirectoryEditorState& e);
// The cursor bar on (the selected colour) or off.
void paintCursor(const DirectoryEditorState& e, bool on);

// ---- Moves and write-back (dir_moves.cpp) --------------------------------
// The boxes every command uses: a yes/no question at column 23, row 10
// (true on yes) and a report at column 23, row 14 that waits for a key.
bool askYes(const char* question);
void report(const char* text);

// The offset of the last backslash among the path's first n bytes that
// separates (a 0x5C trail byte belongs to a double-byte character), or -1.
long lastSeparator(const char* path, size_t n);

void moveUp(DirectoryEditorState& e);
void moveDown(DirectoryEditorState& e);
void pageDown(DirectoryEditorState& e);
void pageUp(DirectoryEditorState& e);
// Enter on the cursor's record (a directory: child, "..": parent).
void enterDirectory(DirectoryEditorState& e);
void goToParent(DirectoryEditorState& e);  // Backspace

// Reads the directory of dirCluster into the image (lastSlot updated).
void loadDirectory(DirectoryEditorState& e);

// Unwritten changes: either flag is set, or fatTable differs from the
// disk's FAT (changes the FAT editor left in the shared table).
bool unwrittenChanges(const DirectoryEditorState& e);

// Writes the image (when directoryChanged) and then the FAT (when
// fatChanged or the shared table differs from the disk); never the FAT
// after a failed directory write. Each failure is reported with the given
// message (the directory's; the FAT's is always "ＦＡＴが書き込めません").
// A successful write clears its flag. 1 all written, -1 a write failed.
int writeChanges(DirectoryEditorState& e, const char* directoryFailure);

// The question "変更された内容をディスクに書き込んでいいですか" asked before
// an operation that would lose or write the unwritten changes (Copy, Wipe,
// Pager through the loader): 1 nothing unwritten or yes and every write
// succeeded, 0 the user said no, -1 yes and a write failed (reported). The
// caller goes on only on 1.
int askWriteBackFirst(DirectoryEditorState& e);

// Leaving a directory (Enter, Backspace): asks when directoryChanged. true:
// go on (written, or declined: the FAT read again when fatChanged and both
// flags cleared); false: a write failed, stay.
bool writeBackLeavingDirectory(DirectoryEditorState& e);
// Leaving the editor (ESC, Quit, Fat): asks when either flag is set. true:
// go on; false: a write failed, stay.
bool writeBackLeavingEditor(DirectoryEditorState& e);
// The Write command.
void writeCommand(DirectoryEditorState& e);

// ---- The editor loop (directory_editor.cpp) -----------------------------
// Opens the editor over the image: the fixed parts, the directory of the
// position (the root when that cluster holds no subdirectory), the cursor
// on the record of position.link (record 0 when none matches), the list and
// the INFO panel.
void openEditor(DirectoryEditorState& e, disk::DriveSession& session, const disk::DirectoryPosition& position,
                disk::DirectoryImage& image);
// Carries out one key code (letters already turned into their function
// keys); false when the editor is to be left.
bool dispatch(DirectoryEditorState& e, uint8_t code);
// The editor's key-bar labels and letter tables.
extern const screen::CommandKeys directoryKeys;
// The command table's verdict on the cursor's record for a key code: true
// when the command may run. A refused command does nothing, or has said
// why ("このファイルは削除されています", "削除ファイルを指定して下さい").
bool commandAccepted(const DirectoryEditorState& e, uint8_t code);

// ---- Record commands (dir_records.cpp) ----------------------------------
// Every command below is called only on a record the command table accepts
// (directory_editor.cpp tests the empty list, the record classes and the
// deletion mark first).
void renameRecord(DirectoryEditorState& e);    // F1, R
void deleteRecord(DirectoryEditorState& e);    // F2, D (long-name records included)
void undeleteRecord(DirectoryEditorState& e);  // Shift+F1, Shift+U
void wipeRecord(DirectoryEditorState& e);      // Shift+F2, Shift+W

// ---- Field edits (dir_fields.cpp) ---------------------------------------
enum class DateTimeMode { modification, creation, access };
// Both return true when accepted; they change their arguments only then.
bool attributeDialog(int column, int row, const char* title, uint8_t& attributes);
bool dateTimeDialog(int column, int row, const char* title, uint16_t& date, uint16_t& time, DateTimeMode mode);
void editAttributes(DirectoryEditorState& e);       // F4, A
void editTime(DirectoryEditorState& e);             // F5, T
void editLongName(DirectoryEditorState& e);         // Shift+F3, Shift+N (cursor not on record 0)
void turnFileDirectory(DirectoryEditorState& e);    // Shift+F4, Shift+A
void editSize(DirectoryEditorState& e);             // Shift+F5, Shift+S
void editFirstCluster(DirectoryEditorState& e);     // Shift+F6, Shift+E
void editCreationTime(DirectoryEditorState& e);     // Shift+F7, Shift+T
void editAccessDate(DirectoryEditorState& e);       // Shift+F8, Shift+I

// ---- Copy and clean (dir_copy.cpp) --------------------------------------
void copyRecord(DirectoryEditorState& e);   // F3, C
void cleanCommand(DirectoryEditorState& e); // F8, L (the list is not empty)
// Compacts the image: drops every deleted record; returns the new lastSlot.
int cleanDirectory(disk::DirectoryImage& image, int lastSlot);

}  // namespace directory

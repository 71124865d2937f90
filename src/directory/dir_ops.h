// The pieces of the directory editor's record commands (rename, delete,
// undelete, wipe), field edits and copy that work on plain values and can be
// tried on their own: name parsing, the Size number, long-name text, paths
// and the copy itself. The dialogs and cleanDirectory are declared with the
// editor's state (dir_internal.h). Internal to src/directory and its tests.
#pragma once

#include "format/cluster.h"

#include <cstdint>
#include <string>
#include <vector>

#include "directory/dir_internal.h"
#include "disk/directory.h"

namespace directory {

using fatfmt::Cluster;

// ---- Names (dir_records.cpp) ---------------------------------------------

// The 11 name bytes of an edited rename text: up to 8 bytes before a '.',
// then up to 3 after it; printable ASCII (the blank included) stored
// upper-cased, a double-byte character as its two bytes (dropped whole when
// it does not fit), every other byte dropped; blank-filled; a first byte
// 0xE5 stored as 0x05.
void parseRenameText(const char* text, uint8_t name11[11]);

// The record's name as the questions and dialog titles show it
// (formatQuestionName).
std::string questionName(const disk::DirEntry& e);

// ---- Dialogs and field values (dir_fields.cpp) ---------------------------

// A number as the Size box reads it: leading blanks, an optional sign, the
// decimal digits up to the first other character (none give 0).
int64_t readSignedDecimal(const char* text);

// The long name held by the set of records first .. s-1 in front of record
// s, nearest first, one byte per unit (a half-width katakana unit gives its
// one-byte code); a zero unit ends it.
std::string longNameText(const disk::DirectoryImage& image, int s, int first);
// Writes an edited long name back over the same records, nearest first: 13
// units a record, behind the text's end a 0x0000 unit (when the record has
// room) and 0xFFFF, bit 0x40 on the record where it ends, 0xE5 on every
// record it no longer reaches.
void storeLongName(disk::DirectoryImage& image, int s, int first, const std::string& text);

// ---- Copy and clean (dir_copy.cpp) ---------------------------------------

// The record's file name for a path: formatShortName's raw text (a first
// byte 0x05 written as 0xE5), without the dot when the extension is blank.
std::string recordFileName(const disk::DirEntry& e);
// The directory part of the editor's path, up to and with its last
// backslash ("\DOC\*.*" gives "\DOC\").
std::string directoryPart(const char* path);
// The file services' path of a record of the directory shown: the drive
// letter, ':', directoryPart of the current path and recordFileName
// ("A:\DOC\README.TXT"). Copy's source; the Pager's file is the same.
std::string recordPath(const DirectoryEditorState& e, const disk::DirEntry& r);
// Adds an action to the label of the next write of the editor's changes.
inline void noteAction(DirectoryEditorState& e, const std::string& action) {
    e.actions += e.actions.empty() ? action : ", " + action;
}
// The destination for a copy answer: the answer, a backslash when it does
// not end with a separator, then the file name.
std::string copyDestination(const std::string& answer, const std::string& fileName);
// Whether two paths name the same file on the same mounted drive, resolved
// as the DOS file services resolve them ("." and ".." followed, names
// compared as DOS compares them). Host paths never match a drive path.
bool sameDriveFile(const std::string& a, const std::string& b);

enum class CopyResult { done, failed };
// Copies size bytes of the source, opened with sourceMode, into the
// destination (created or emptied). Every read and write is checked; on a
// failure after the destination was opened the incomplete destination is
// removed. A destination that is the source is refused before anything is
// opened. toEnd: the source up to its end instead of size bytes (a short
// read is then the end, not a failure). Copy's routine below and the
// Pager's copy for the host pager.
CopyResult copyFileContents(const std::string& source, const char* sourceMode, const std::string& destination,
                            uint32_t size, bool toEnd);
// copyFileContents with the source opened for update ("r+b": a read-only
// file is not copied), then the copy gets the date, time and attribute byte.
CopyResult copyFileWithStamp(const std::string& source, const std::string& destination, uint32_t size,
                             uint16_t date, uint16_t time, uint8_t attributes);
// Sets the file's date and time, then its attribute byte; reports nothing.
void stampFile(const std::string& path, uint16_t date, uint16_t time, uint8_t attributes);

// ---- Rescue (dir_rescue.cpp) -----------------------------------------------

// The first byte Undel proposes for the deleted record s of records
// 0 .. count-1: the deleted long-name records directly in front of it carry
// a checksum that one valid first byte gives (or, when that leaves it open,
// the long name's first character gives one the checksum allows); 0 when
// nothing tells.
uint8_t proposedFirstByte(const disk::DirEntry* records, int count, int s);
// The long name of record s (a complete set in front of a live record, the
// deleted long-name records in front of a deleted one) in code page 932,
// '?' for a character it has no code for; "" when there is none.
std::string decodedLongName(const disk::DirEntry* records, int count, int s);

// The clusters a deleted file of `needed` clusters is read from: the free
// clusters from its first cluster upwards as Undel would take them; the
// chain the FAT still links from the first cluster when no live record
// owns it; else (the first cluster is another file's now) the run of
// clusters from it. foreign: a cluster taken is owned (owned[c], as
// disk::liveClusters gives them) or marked bad.
struct RescueChain {
    std::vector<Cluster> clusters;
    bool foreign = false;
};
RescueChain rescueChain(const disk::FatTable& fat, const std::vector<uint8_t>& owned, Cluster first,
                        uint32_t needed);
// Copies the deleted record r (a file, or a directory with everything in
// it) to destination without writing to the drive it is on; *foreign tells
// whether a cluster taken belongs to another file or is bad.
CopyResult rescueRecord(DirectoryEditorState& e, const disk::DirEntry& r, const std::string& destination,
                        bool* foreign);
// The file name the cursor's deleted record is copied out under: the
// proposed first byte, or '_', in place of the deletion mark.
std::string rescuedFileName(const DirectoryEditorState& e);
// Copy (F3) on a deleted record.
void rescueCopyRecord(DirectoryEditorState& e);
// The cursor record's long name in the INFO panel, rows 14 .. H-3, columns
// 56 .. 77, wrapped, a '>' in the last cell when it does not fit.
void drawLongNamePanel(const DirectoryEditorState& e);

}  // namespace directory

// The sector editor's state and the operations its parts share (screen,
// moves, searches, copy and file transfers). Internal to src/sector and its
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"
#include "screen/command_keys.h"

namespace sector {

enum class SectorEditorMode { view, edit, copy };

constexpr int kPatternLimit = 30;   // bytes of a search pattern
constexpr int kFileNameLimit = 24;  // bytes of an export/import file name
constexpr int kNumberField = 10;    // characters of the jump dialog's fields

// What survives between calls of the editor.
struct Globals {
    int textMode = 1;  // 0 "ASCII" style, 1 Shift-JIS style
    uint8_t searchPattern[kPatternLimit + 1] = {};
    int searchPatternLength = 0;  // bytes typed; the pattern in effect ends at its first zero
    uint32_t lastSearchSector = 0;  // 0: no search made yet
    char exportFileName[kFileNameLimit + 1] = {};
};
extern Globals globals;
// Back to the start-up values (tests).
void resetGlobals();

struct SectorEditorState {
    disk::DriveSession* session = nullptr;
    int drive = 0;
    disk::DriveParams* dp = nullptr;
    uint32_t* current = nullptr;  // the caller's sector
    disk::FatTable* fat = nullptr;
    uint8_t* page = nullptr;      // bytesPerSector + 1 bytes
    uint8_t* copyBuffer = nullptr;
    uint8_t* scratch = nullptr;   // a failed sector read lands here, not on the page

    int bytesPerSector = 512;
    int lastRow = 31;
    int visibleRows = 15;  // V
    int usable = 24;       // H

    SectorEditorMode mode = SectorEditorMode::view;
    int top = 0;
    int cursorRow = 0, cursorCol = 0;
    bool modified = false;
    bool redraw = true;

    // Copies.
    bool wholeSector = false;
    int rangeLength = 0;
    int copyRow = 0, copyCol = 0;

    // Byte search value; above 255 while none was entered.
    int searchByte = 256;
};

// The state of a fresh call on the session's drive, over its work areas;
// scratch is the failed-read landing buffer.
void setUpEditor(SectorEditorState& e, disk::DriveSession& session, uint32_t& currentSector,
                 plat::AlignedBuffer& scratch);

// The whole editor again at the screen's new size: the window's height
// follows it, the cursor stays in view.
void redrawAtNewSize(SectorEditorState& e);

// ---- Screen (sector_screen.cpp) -----------------------------------------
void drawFixedParts(const SectorEditorState& e);
// The current sector's numbers on the header lines and the mode word.
void drawHeaderValues(const SectorEditorState& e);
void drawHeaderNumbers(uint32_t sector, const disk::DriveParams& dp);
void drawSectorLine(uint32_t sector);                                // row 4, columns 13-32
void formatSectorLine(uint32_t sector, char line[21]);               // the 20 characters of it
// The sector line for a walk one sector at a time: after the first sector
// only the digits that change are written.
class SectorLineWriter {
public:
    // Writes the sector line (row 4) for the sector and makes it visible;
    // after the first, a step of one sector writes only the changed cells.
    void show(uint32_t sector);

private:
    char line_[21] = {};
    int64_t shown_ = -1;
    bool valid_ = false;
    // The shadow buffer, taken when the whole line is drawn.
    uint16_t* cells_ = nullptr;
    long columns_ = 0;
    unsigned long sizeChanges_ = 0;  // screen::resizeCount when it was taken
    long cellCount_ = 0;
};
void drawClusterLine(uint32_t sector, const disk::DriveParams& dp);  // row 5, columns 13-32
void drawModeWord(const SectorEditorState& e);
// which -1: the visible rows from top; otherwise only row top + which.
// Refreshes rows 7 .. H-3 afterwards.
void drawSectorRows(const SectorEditorState& e, int top, int which);
void drawPage(const SectorEditorState& e);
// The key-bar sets and letter tables of the editor.
extern const screen::CommandKeys sectorKeys;
// Paints (on) or takes off the cursor and the copy-start mark.
void paintCursor(const SectorEditorState& e, bool on);
bool rowVisible(const SectorEditorState& e, int row);

// ---- Moves and entries (sector_editor.cpp) ------------------------------
int16_t readSector(const SectorEditorState& e, uint32_t sector);
int16_t writeSector(const SectorEditorState& e, uint32_t sector);
// Changes on the page: asks whether to write them to the current sector
// (before the page is replaced) and writes them on a yes.
void askWriteChanges(SectorEditorState& e);

// ---- Searches (sector_search.cpp) ---------------------------------------
// The search table of one pattern, built once per search.
struct PatternMatcher {
    uint8_t bytes[kPatternLimit + 1] = {};
    int length = 0;
    size_t skip[256] = {};
};
// The pattern in effect: the bytes up to the first zero; an empty one
// stands for the single byte 0.
void buildMatcher(PatternMatcher& m, const uint8_t* pattern, int length);
// Offset of the first match lying wholly inside the block, or -1.
int findInSector(const PatternMatcher& m, const uint8_t* block, int size);
// findInSector runs the widest of these the processor has: AVX2 or SSE2 on
// x86 (chosen when the program starts), the portable one elsewhere. They
// are callable one by one so that all give the same answers.
int findInSectorPortable(const PatternMatcher& m, const uint8_t* block, int size);
int findInSectorSse2(const PatternMatcher& m, const uint8_t* block, int size);  // x86 only
int findInSectorAvx2(const PatternMatcher& m, const uint8_t* block, int size);  // x86 with AVX2 only
struct MatcherChoice {
    const char* name;
    int (*find)(const PatternMatcher& m, const uint8_t* block, int size);
};
// The matchers this processor can run, the one findInSector uses first.
int matcherChoices(const MatcherChoice*& list);
// Where a run of sectors holds a match lying wholly inside one of its
// sectors: forwards (direction +1) the lowest such sector, backwards the
// highest, each at its lowest offset. sector -1: none.
struct RunMatch {
    int sector = -1;  // index in the run
    int offset = 0;
};
RunMatch findInRun(const PatternMatcher& m, const uint8_t* run, int sectors, int bytesPerSector, int direction);
// The sector search reads and scans this many sectors at a time; the header
// and the keyboard are looked at once a run. Tests make runs shorter.
constexpr int kSearchRunSectors = 512;
inline int searchRunSectors = kSearchRunSectors;
// F5/F6 (direction +1) and Shift+F5/Shift+F6 (-1).
void sectorSearch(SectorEditorState& e, int direction, bool repeat);
// Alt+arrows; ask: ask for a new value first.
void byteSearch(SectorEditorState& e, int direction, bool ask);

// ---- Copies and files (sector_copy.cpp) ---------------------------------
void copyPage(SectorEditorState& e);
void pastePage(SectorEditorState& e);
void toggleRange(SectorEditorState& e);
void endRange(SectorEditorState& e);
void pasteRange(SectorEditorState& e);
void clearPage(SectorEditorState& e);
void exportCurrent(SectorEditorState& e);
void exportRange(SectorEditorState& e);
void importFile(SectorEditorState& e);
// 0 on success, -1 on failure. The transfer buffer holds bytesPerSector
// bytes. Sectors are compared as signed 32-bit numbers. A host path that
// names a mounted image or device fails before anything is opened.
int exportSectors(const char* fileName, int drive, int bytesPerSector, uint32_t first, uint32_t last,
                  uint8_t* transfer);
// Writes no sector above limit (the volume's last sector).
int importSectors(const char* fileName, int drive, int bytesPerSector, uint32_t first, uint8_t* transfer,
                  uint32_t limit = 0xFFFFFFFFu);

}  // namespace sector

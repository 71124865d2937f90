// The main menu: its item and command tables, the menu loop, the commands it
// starts, the DOS shell and the drive change. The state here is the menu's
// for the whole run; the start-up (startup.cpp) fills it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/session.h"

namespace shell {

constexpr int kMenuRows = 15;       // item rows; the menu ends at the first "$" row
constexpr int kTemplateRows = 12;   // command template rows (item i >= 4 uses row i - 4)
constexpr int kItemBytes = 30;
constexpr int kTemplateBytes = 40;
constexpr int kCommandMax = 64;
constexpr int kParameterMax = 48;

// Code page 932 texts, blank-padded to their fixed widths.
const char* menuItem(int i);
const char* menuTemplate(int i);
// 'L' acts as F1, 'M' as F9, 'Q' as F10 (position i = function key i + 1).
extern const char hotLetters[11];
extern const char* const mainKeyLabels[12];
extern const char kMainTitle[];
// The program name and version, 46 characters.
const char* bannerText();
int countMenuItems();

// Expands %d, %p and %n in the rest of a template into out (at most 48
// characters and a zero).
void expandTemplate(const char* rest, int drive, const char* path, const char* programPath, char* out);

struct MenuState {
    disk::DriveSession session;        // the current drive, lent to every screen
    disk::DirectoryPosition directory;  // where the directory editor stands
    uint32_t sectorPosition = 0;        // the sector editor's current sector
    uint32_t totalBytes = 0;
    uint32_t freeBytes = 0;
    int selected = 0;
    int itemCount = 0;
    bool redraw = true;
    uint8_t resume = 0;
    uint8_t pause = 0;
    char commandLine[kCommandMax + 1] = {};
    char programPath[256] = {};  // the program's path as it was started
};
extern MenuState menu;
// Back to the state the program starts in, for the test fixture between two
// tests: a fresh menu record (no drive), the built-in menu table in effect
// instead of a menu file, the menu not waiting.
void resetState();

// Allocates the FAT and the work areas for menu.session.dp and reads the FAT. 1 on
// success, 0 when memory is short (the message was shown), -1 when the FAT
// could not be read.
int loadDrive();
// Totals of the drive summary from the session's parameters and FAT.
void computeTotals();

// The menu loop; ends only through Quit or a command run by the loader.
[[noreturn]] void runMainMenu();
// F1: asks for a drive and switches to it.
void changeDrive();
// Runs menu item >= 4 with the key that chose it (Enter or Shift+Enter).
// True when a command was handed over (and came back).
bool runMenuCommand(int item, int keyCode);

}  // namespace shell

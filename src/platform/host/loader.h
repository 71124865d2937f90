// The resident loader on this host: the parent process that starts the
// editor, keeps the loader link area, runs commands and restarts the editor.
//
// `torv` as the user starts it is the loader. It creates the link area (a
// shared memory file laid out as the loader's memory on DOS), and starts the
// editor - this same program - as its child, naming the area in the
// environment variable TORV_LINK ("fd:pid"). When the editor ends with the
// start flag 2 the loader runs the command tail through the command
// interpreter and starts the editor again with the flag 1; any other end of
// the editor ends the loader with the editor's exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostloader {

// The loader link area handed over by the parent, when the parent is the
// loader that handed it over; nullptr otherwise.
uint8_t* parentArea(size_t* size);
// Runs the command interpreter with a DOS command tail ("/C" and the
// command, or empty for an interactive shell); -1 when it cannot start.
// The terminal is handed over and the images released while it runs.
int runInterpreter(const char* tail);

// ---- The loader role ----------------------------------------------------

// Layout of the area beyond the fields the editor knows.
constexpr size_t kStateBlock = 0x200;      // the ReturnState block
constexpr uint16_t kStateBlockSize = 264;  // 9 fixed bytes and a 255-character path
constexpr size_t kDriveTable = 0x400;      // 32-bit length, then the drive table bytes
constexpr const char* kLinkVariable = "TORV_LINK";

struct LoaderSetup {
    std::string editorPath;                // the program started as the editor
    std::vector<std::string> editorArgs;   // its argv, argv[0] included
    std::string driveTable;                // handed unchanged to every start of the editor
    std::vector<int> keepFds;              // descriptors the editor inherits (the sample disk)
    std::string ownPath;                   // UTF-8; stored at 0x1BB as code page 932, at most 64 bytes
};

// Runs the loader until the editor ends for good; returns the exit status
// (the editor's, 128 + signal when it was killed, 1 when it cannot start).
int runLoader(const LoaderSetup& setup);

// True when this process is an editor started by a loader (TORV_LINK names
// an area and the parent is the process that handed it over).
bool startedByLoader();
// The drive table the loader handed over ("" without a loader).
std::string handedDriveTable();

// A memory file holding bytes (close-on-exec; list it in keepFds to hand it
// to the editor). -1 on failure.
int memoryFile(const char* name, const void* bytes, size_t n);

// Puts the terminal back as the loader found it: the saved line settings,
// the normal screen, the cursor shown, the keyboard protocol popped.
void restoreSavedTerminal();

// The interpreter and its arguments for a command tail (exposed for tests):
// "/C" + command -> {shell, "-c", command in UTF-8}; empty -> {shell}.
std::vector<std::string> interpreterCommand(const std::string& tailCp932);

}  // namespace hostloader

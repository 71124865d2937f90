// The host's command line: torv [OPTIONS] [IMAGE ...] [DRIVE]
#pragma once

#include <string>
#include <vector>

namespace cmdline {

struct Mount {
    char letter = 0;     // 'A'..'Z' for --drive X=IMAGE, 0 for the next free letter
    std::string path;    // image file or block device
    int partition = 0;   // 1..4: that MBR slot, 5..: that logical drive; 0: the whole image (or every FAT partition)
    bool sample = false; // --sample: write the built-in sample disk to path first
    std::string geometry;  // --geometry LAYOUT for this image; empty: its boot sector's
};

// What a run does: edit (the screens), or work on one image's journal.
enum class Action { kEdit, kHistory, kUndo, kRedo };

struct Options {
    std::vector<Mount> mounts;  // in the order given
    bool readOnly = false;
    bool noLoader = false;
    bool help = false;
    bool version = false;
    bool check = false;  // --check: report what is wrong on the volume and end
    std::string drive;  // the DRIVE argument as given; empty when there is none
    std::string findGeometry;  // --find-geometry IMAGE: print its candidate geometries and end

    // The journal.
    bool noJournal = false;
    std::string journalDir;                    // empty: the default folder
    unsigned long long journalLimit = 256ull << 20;  // bytes
    Action action = Action::kEdit;
    std::string undoTarget;  // --undo=N or --undo=session; empty: the newest
    bool dryRun = false;
    bool force = false;
};

// Tells whether a path names an existing file (or device, or directory).
using ExistsFn = bool (*)(const std::string& path);
// The host's answer (stat).
bool pathExists(const std::string& path);

// Parses the arguments after the program name. Returns 0, or 2 with a
// one-line reason in error (the caller adds the usage text).
int parse(const std::vector<std::string>& args, ExistsFn exists, Options& out, std::string& error);

// The options as one string and back, for handing them from the loader to
// the editor it starts (the editor must not parse the arguments again: which
// files exist may have changed, --sample's file among them). decode returns
// false for a string encode did not make.
std::string encode(const Options& options);
bool decode(const std::string& text, Options& out);

// The usage text (several lines, ends with a newline).
std::string usage();

}  // namespace cmdline

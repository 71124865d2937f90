// The loader's part in the program's start: `torv` as the user starts it
// becomes the loader and starts the editor (this same program) as its
// child; the editor takes the drives the loader handed over instead of
// reading the command line again.
#pragma once

#include <string>

#include "platform/host/cmdline.h"

namespace loaderrole {

// The drive table handed to every start of the editor: the sample disk's
// descriptor and the options; unpack gives false for a text pack did not
// make, and then leaves its outputs alone.
std::string pack(const cmdline::Options& options, int sampleFd);
bool unpack(const std::string& table, cmdline::Options& options, int& sampleFd);

// Called by main first: true in an editor started by the loader, with the
// options and the sample disk's descriptor the loader handed over (the
// command line is not read again). A table it cannot read ends the program.
bool takeHandedOver(cmdline::Options& options, int& sampleFd);

// Called by main after parsing. Returns -1 when this process is to go on
// as the editor on its own (--no-loader); otherwise runs the loader and
// returns its exit status.
int begin(cmdline::Options& options, const char* argv0, int& sampleFd);

// True in an editor started again after a command (the notices the drives
// gave at the first start are not repeated).
bool isRestart();

}  // namespace loaderrole

// The journal from the command line: torv --history, --undo and --redo on
// one drive (IMAGE, or IMAGE@N for a partition of it).
#pragma once

#include <string>

#include "platform/host/cmdline.h"

namespace hostundo {

// Runs the action of the options (cmdline::Action other than kEdit) on the
// one image they name. What it prints goes to out (the standard output)
// and err (the standard error); returns the exit status: 0, or 1 when the
// journal or the image refuses it.
int run(const cmdline::Options& options, std::string& out, std::string& err);

}  // namespace hostundo

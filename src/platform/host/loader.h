// The resident loader on this host: the parent process that starts the
// editor, keeps the loader link area, runs commands and restarts the editor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostloader {

// The loader link area handed over by the parent, when the parent is the
// loader that handed it over; nullptr otherwise.
uint8_t* parentArea(size_t* size);
// Runs the command interpreter with a DOS command tail ("/C" and the
// command, or empty for an interactive shell); -1 when it cannot start.
int runInterpreter(const char* tail);

}  // namespace hostloader

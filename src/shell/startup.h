// The program's entry after the host has set up its machine: screen
// start-up, loader link, drive choice, the drive's parameters and FAT, and
// the main menu. argv as DOS passes it: argv[0] the program path, argv[1]
// the optional drive argument. Returns the exit status.
#pragma once

namespace shell {

int torvMain(int argc, char** argv);

}  // namespace shell

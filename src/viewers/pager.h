// The text-file pager.
#pragma once

namespace viewers {

// Asks for a file (unless one is still open from an earlier call) and pages
// it over the whole design area; returns when the user leaves the pager.
// Esc or Home keep the file open at its page for the next call; Q closes it.
void runPager();

// Draws page currentPage of the open file on rows 1 to H-1 and records where
// the next page starts.
void renderPage();

// Closes the open file and sets the tab width back to 8, as at program start
// (for tests, which start many runs in one process).
void resetPager();

}  // namespace viewers

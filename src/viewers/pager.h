// The text-file pager.
#pragma once

namespace viewers {

// Asks for a file and pages it; returns when the user leaves the pager.
void runPager();

}  // namespace viewers

// The help viewer.
#pragma once

#include <string>

namespace viewers {

// Shows the help window at the topic; returns when the user closes it.
// Nothing happens when the help file cannot be opened.
void showHelp(const char* topic);

// The help file's path as the first showHelp settled it ("" before that).
const std::string& helpFilePath();
// Forgets the settled path, so the next showHelp looks for the file again
// (for tests, which start many runs in one process).
void forgetHelpFile();

}  // namespace viewers

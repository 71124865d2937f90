// Message, question, text-entry and line-edit boxes.
#pragma once

namespace screen {

// mode -1 yes/no (answer 'y' or 'n'), 0 report (waits for any key),
// n > 0 text entry of up to n bytes. Returns the static answerBuffer.
const char* messageBox(int x, int y, const char* message, int mode);
// 0 on Enter (text replaced, at most maxLen bytes), -1 on Esc or no memory.
int editLine(int x, int y, const char* message, int maxLen, char* text);

}  // namespace screen

// Reports that several screens show alike.
#pragma once

namespace screen {

// "メモリー不足です。" with the tag behind it (" dir", "next", or nothing),
// as a report box at column 23, row 14: the report of an operation that
// could not allocate its memory.
void reportNoMemory(const char* tag);

}  // namespace screen

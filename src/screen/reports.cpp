#include "screen/reports.h"

#include <string>

#include "screen/boxes.h"
#include "screen/sjis.h"

namespace screen {

void reportNoMemory(const char* tag) {
    std::string text = SJS("メモリー不足です。");
    if (tag) text += tag;
    messageBox(23, 14, text.c_str(), reportBox);
}

}  // namespace screen

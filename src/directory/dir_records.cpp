// Rename, delete, undelete and wipe of the record under the cursor.
#include <cstring>
#include <string>

#include "directory/dir_ops.h"
#include "platform/cp932.h"
#include "screen/convert.h"

namespace directory {

namespace {

bool printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

}  // namespace

void parseRenameText(const char* text, uint8_t name11[11]) {
    std::memset(name11, ' ', 11);
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    // A double-byte character is dropped whole: its two bytes both count
    // among the eight looked at.
    auto width = [&](int i) { return cp932::isLeadByte(t[i]) && t[i + 1] != 0 ? 2 : 1; };
    int i = 0, stored = 0;
    while (t[i] != 0 && t[i] != '.' && i < 8) {
        if (printable(t[i])) name11[stored++] = upper(t[i]);
        i += width(i);
    }
    if (t[i] != '.') return;
    ++i;
    for (stored = 0; t[i] != 0 && stored < 3; i += width(i))
        if (printable(t[i])) name11[8 + stored++] = upper(t[i]);
}

std::string recordTitle(const disk::DirEntry& e) {
    char name[9] = {}, ext[4] = {};
    std::memcpy(name, e.name, 8);
    std::memcpy(ext, e.extension, 3);
    if (name[0] == 0x05) name[0] = static_cast<char>(0xE5);
    char text[16] = {};
    screen::copyBounded(text, name, 8);
    screen::appendBounded(text, ".", 1);
    screen::appendBounded(text, ext, 3);
    return text;
}

}  // namespace directory

// The menu file: the main menu's tools read from
// $XDG_CONFIG_HOME/torv/menu.conf (default ~/.config/torv/menu.conf) in
// place of the built-in items 4 and on.
//
// The file is UTF-8. Blank lines and lines whose first non-blank character
// is '#' say nothing; every other line is one item:
//
//     item text | template
//
// the item text (at most 30 bytes in code page 932) before the first '|',
// the command template after it (at most 40 bytes), both without the blanks
// around them. A template is the menu's own: '!' and '^' in front, then "$"
// or a program name and parameters with %d, %p and %n, and %i (the current
// drive's image file or device) and %o (its volume's byte offset in it).
// An item whose template is "$" may stand anywhere; without one the menu
// ends with "その他のコマンド" and "$".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The items the file gives, in code page 932, blank-padded to their rows.
struct MenuConf {
    std::vector<std::string> items;      // 30 bytes each
    std::vector<std::string> templates;  // 40 bytes each
};

// Items the file may give: the rows after the four built-in screens.
constexpr int kConfItemsMax = 11;

// Parses the file's text. False on the first bad line, with its number
// (from 1) in *line and what is wrong in *why; out is then left empty.
bool parseMenuConf(std::string_view text, MenuConf& out, int* line, std::string* why);

// Where the file is looked for: "$XDG_CONFIG_HOME/torv/menu.conf", else
// "$HOME/.config/torv/menu.conf"; "" when neither variable is set.
std::string menuConfPath();

// Reads the file when it is there and makes its items the menu's. A bad
// file is reported on the standard error stream (its name, the line and what
// is wrong) when report is set, and the built-in table stays.
void loadMenuConf(bool report);

// The menu file's items in use; nullptr for the built-in table.
const MenuConf* activeMenuConf();
// Sets or clears (nullptr) the items in use (tests).
void useMenuConf(const MenuConf* conf);

}  // namespace shell

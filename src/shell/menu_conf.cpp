/*
 * Turns the text of the user's menu file into two parallel lists, item texts and command
 * templates, and keeps track of which set of items is in use. loadMenuConf finds and reads the
 * file and passes its text to parseMenuConf, which accepts it whole or not at all. Only a full
 * success points active at loaded; otherwise active stays null, which stands for the built-in
 * table. Text is converted to code page 932 before its length is checked, because the limits are
 * in bytes of that code.
 */
#include "shell/menu_conf.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "screen/sjis.h"
#include "shell/main_menu.h"

namespace shell {

namespace {

MenuConf loaded;
const MenuConf* active = nullptr;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// UTF-8 to code page 932; false when a byte is no UTF-8 or a character has
// no code.
bool toCp932(std::string_view utf8, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        // decodeUtf8 moves pos on; nothing else in this loop does. A U+FFFD is refused too.
        const long c = cp932::decodeUtf8(utf8, pos);
        if (c < 0 || c == 0xFFFD) return false;
        const int code = cp932::encode(static_cast<char32_t>(c));
        if (code < 0) return false;
        // Two-byte codes go out lead byte first: U+3042 has code 0x82A0 and becomes 82 A0.
        if (code > 0xFF) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return true;
}

// The placeholders a template may hold: "%" and one of these.
bool knownPlaceholder(char c) { return std::strchr("dpnio", c) != nullptr && c != 0; }

// What is wrong with a template (code page 932), "" when nothing.
std::string templateFault(const std::string& t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == '!' || t[i] == '^')) ++i;
    if (i == t.size()) return "the template names no command";
    if (t[i] == '$') return i + 1 == t.size() ? "" : "nothing may follow $";
    for (size_t k = i; k < t.size(); ++k) {
        const auto b = static_cast<uint8_t>(t[k]);
        // Steps over a double-byte character whole. Its second byte can look like a lead byte, as
        // in 83 81, and would then hide a '%' right after it.
        if (cp932::isLeadByte(b) && k + 1 < t.size()) {
            ++k;
            continue;
        }
        if (b != '%') continue;
        if (k + 1 == t.size()) return "a % ends the template";
        // "%%" fails here as well, so a template cannot hold a plain percent sign.
        if (!knownPlaceholder(t[k + 1])) return std::string("unknown placeholder %") + t[k + 1];
        ++k;
    }
    return "";
}

bool isDollar(const std::string& t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == '!' || t[i] == '^')) ++i;
    return i < t.size() && t[i] == '$';
}

}  // namespace

bool parseMenuConf(std::string_view text, MenuConf& out, int* line, std::string* why) {
    out = MenuConf{};
    MenuConf conf;
    bool dollar = false;
    int number = 0;
    // line and why may be null. The result is always false, so a caller can return it directly.
    auto fail = [&](const std::string& reason) {
        if (line) *line = number;
        if (why) *why = reason;
        out = MenuConf{};
        return false;
    };
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a final line feed, end is npos and npos + 1 wraps to 0; the rest is dropped
        // instead, or the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view l = trim(raw);
        if (l.empty() || l.front() == '#') continue;
        // Split while still UTF-8: in code page 932 the byte of '|' can be the second half of a
        // character. Later bars stay in the template.
        const size_t bar = l.find('|');
        if (bar == std::string_view::npos) return fail("no '|' between the item text and the template");
        std::string item, tmpl;
        if (!toCp932(trim(l.substr(0, bar)), item) || !toCp932(trim(l.substr(bar + 1)), tmpl))
            return fail("a character outside code page 932");
        if (item.empty()) return fail("no item text");
        // The menu ends at the first "$" row, so such an item would cut off those after it.
        if (item[0] == '$') return fail("an item text may not begin with $");
        if (item.size() > static_cast<size_t>(kItemBytes)) return fail("the item text is longer than 30 bytes");
        if (tmpl.empty()) return fail("no template");
        if (tmpl.size() > static_cast<size_t>(kTemplateBytes)) return fail("the template is longer than 40 bytes");
        if (const std::string fault = templateFault(tmpl); !fault.empty()) return fail(fault);
        if (static_cast<int>(conf.items.size()) >= kConfItemsMax) return fail("more than 11 items");
        dollar = dollar || isDollar(tmpl);
        item.resize(kItemBytes, ' ');
        tmpl.resize(kTemplateBytes, ' ');
        conf.items.push_back(item);
        conf.templates.push_back(tmpl);
    }
    if (!dollar) {
        // The added "$" item needs a row of its own. With 11 items and no "$", the error names the
        // line after the last one.
        if (static_cast<int>(conf.items.size()) >= kConfItemsMax) {
            ++number;
            return fail("more than 10 items and no $ item after them");
        }
        conf.items.push_back(SJS("その他のコマンド              "));
        conf.templates.push_back(std::string("$").append(kTemplateBytes - 1, ' '));
    }
    out = conf;
    return true;
}

std::string menuConfPath() {
    if (const char* xdg = plat::getEnv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/torv/menu.conf";
    if (const char* home = plat::getEnv("HOME"); home && *home) return std::string(home) + "/.config/torv/menu.conf";
    return "";
}

// Clearing active first makes every early return fall back to the built-in table. A file that
// cannot be opened is passed over silently, even with report set.
void loadMenuConf(bool report) {
    active = nullptr;
    const std::string path = menuConfPath();
    if (path.empty()) return;
    plat::File* f = plat::fileOpen(path.c_str(), "rb");
    if (!f) return;
    std::string text;
    char piece[4096];
    for (;;) {
        const size_t n = plat::fileRead(f, piece, sizeof piece);
        text.append(piece, n);
        if (n < sizeof piece) break;
    }
    plat::fileClose(f);
    int line = 0;
    std::string why;
    if (parseMenuConf(text, loaded, &line, &why)) {
        active = &loaded;
        return;
    }
    if (!report) return;
    const std::string message =
        "torv: " + path + ":" + std::to_string(line) + ": " + why + "; the built-in menu is used\n";
    plat::writeErr(message.data(), message.size());
}

const MenuConf* activeMenuConf() { return active; }

// Keeps the pointer, not a copy, so conf must outlive its use.
void useMenuConf(const MenuConf* conf) { active = conf; }

}  // namespace shell

/*
 * Runs the main menu: a loop that draws the panels, waits for a key and starts a built-in screen
 * or an external command. Items 0 to 3 are the built-in screens; the later ones are commands built
 * from templates, whose placeholders are filled in from the current drive and path. The single
 * menu state carries the drive session, its totals and the last directory between all of these.
 * Commands go out through the loader link, so the return state has to be saved before each one:
 * with a loader present, running a command ends this process.
 */
#include "shell/main_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "directory/directory_editor.h"
#include "disk/directory.h"
#include "fat/fat_editor.h"
#include "info/info.h"
#include "platform/cp932.h"
#include "platform/loader_area.h"
#include "platform/platform.h"
#include "screen/boxes.h"
#include "screen/convert.h"
#include "screen/command_keys.h"
#include "screen/frame.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "sector/sector_editor.h"
#include "shell/loader.h"
#include "shell/menu_conf.h"
#include "viewers/help.h"
#include "viewers/pager.h"

namespace shell {

using namespace screen;

MenuState menu;

namespace {

// The menu data, as it is kept in the program: each table preceded by its
// marker text so that it can be found and changed in the executable.
struct MenuData {
    const char* marker;
    const char* items[kMenuRows];
    const char* templates[kTemplateRows];
};

const MenuData& menuData() {
    static const MenuData data = {
        "__menu__",
        {
            SJ("ディスク情報の表示            "),
            SJ("セクタのＶＩＥＷ／ＥＤＩＴ    "),
            SJ("ＦＡＴのＶＩＥＷ／ＥＤＩＴ    "),
            SJ("ディレクトリモード            "),
            SJ("ＦＡＴの最適化      (QAPU.EXE)"),
            SJ("復活可能FORMAT      (QEBI.EXE)"),
            SJ("DISKの復活          (QIRO.EXE)"),
            SJ("DISKの検査          (QOSA.EXE)"),
            SJ("FDDのCOPY           (QUMA.EXE)"),
            SJ("HDのBACKUP          (QYLE.EXE)"),
            SJ("FILEのCOPY/MOVE  (MOVARIK.EXE)"),
            SJ("その他のコマンド              "),
            "$                             ",
            "$                             ",
            "$                             ",
        },
        {
            "!QAPU %d                                ",
            "!QEBI %d                                ",
            "!QIRO %d                                ",
            "!QOSA %d                                ",
            "!QUMA                                   ",
            "!QYLE                                   ",
            "!MOVARIK                                ",
            "$                                       ",
            "                                        ",
            "                                        ",
            "                                        ",
            "                                        ",
        },
    };
    return data;
}

const char kBlankLabel[] = "      ";

}  // namespace

// Each letter stands at the index of its label below: L at 0 with Logdsk, M at 8 with Msdos, Q at
// 9 with Quit. Blanks fill the places of the blank labels, so both tables must be changed
// together.
const char hotLetters[11] = "L       MQ";
const char* const mainKeyLabels[12] = {"Logdsk",    kBlankLabel, kBlankLabel, kBlankLabel,
                                       kBlankLabel, kBlankLabel, kBlankLabel, kBlankLabel,
                                       "Msdos ",    "Quit  ",    "viewer",    "help  "};
const CommandKeys mainKeys = {{mainKeyLabels, nullptr, nullptr}, {hotLetters, nullptr, nullptr}};
const char kMainTitle[] = "  < < T O R V > >  ";

// The first four items always come from the built-in table, because runItem ties those numbers to
// fixed screens. With a configuration active, item 4 is its entry 0, item 5 its entry 1, and so
// on. Rows past its end come back as '$' rows, which is where countMenuItems stops.
const char* menuItem(int i) {
    if (i < 0 || i >= kMenuRows) return "";
    const MenuConf* conf = activeMenuConf();
    if (!conf || i < 4) return menuData().items[i];
    // The file's items follow the four screens; the rows after them are spare.
    const size_t k = static_cast<size_t>(i - 4);
    return k < conf->items.size() ? conf->items[k].c_str() : "$                             ";
}

// The index counts from the first command, not from the top of the menu: runMenuCommand passes
// item - 4, so item 4 uses template 0. In the built-in table item 11 therefore gets template 7,
// the '$' that asks for a free command.
const char* menuTemplate(int i) {
    if (i < 0 || i >= kTemplateRows) return "";
    const MenuConf* conf = activeMenuConf();
    if (!conf) return menuData().templates[i];
    const size_t k = static_cast<size_t>(i);
    return k < conf->templates.size() ? conf->templates[k].c_str() : "                                        ";
}

// Built once and kept in a static string, so the returned pointer stays good. The resize pads or
// cuts the text to exactly 46 characters.
const char* bannerText() {
    static const std::string banner = [] {
        std::string b = std::string("torv ") + TORV_VERSION + "  FAT12/FAT16 disk editor";
        b.resize(46, ' ');
        return b;
    }();
    return banner.c_str();
}

// Items are counted up to the first '$' row, so a row behind a '$' is out of reach even if it has
// text. The built-in table gives 12.
int countMenuItems() {
    int n = 0;
    while (n < kMenuRows && menuItem(n)[0] != '$') ++n;
    return n;
}

namespace {

// Position of the last '\' of a code page 932 text (trail bytes of
// double-byte characters are not separators), -1 when there is none.
long lastSeparator(const char* s, bool slashToo) {
    long last = -1;
    for (long i = 0; s[i]; ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        // A trail byte can have the value of '\', so both bytes of a pair are stepped over. A lead
        // byte right before the final zero is not treated as a pair; skipping there would carry
        // the loop past the end of the text.
        if (cp932::isLeadByte(b) && s[i + 1]) {
            ++i;
            continue;
        }
        if (b == '\\' || (slashToo && b == '/')) last = i;
    }
    return last;
}

// The drive's image and its volume's offset for %i and %o; image nullptr
// when there is none (the placeholders are then dropped as unknown ones).
struct HostSource {
    const char* image = nullptr;
    uint64_t offset = 0;
};

// The rest of a template with its placeholders replaced, up to limit
// characters.
std::string expand(const char* rest, int drive, const char* path, const char* programPath, const HostSource& host,
                   size_t limit) {
    std::string o;
    // Stops at the limit in the middle of a replacement if need be, so the result never grows
    // beyond it.
    auto put = [&](const char* text, size_t len) {
        for (size_t i = 0; i < len && o.size() < limit; ++i) o += text[i];
    };
    const char letter[3] = {static_cast<char>('A' + drive), ':', 0};
    for (const char* t = rest; *t && o.size() < limit; ++t) {
        if (*t != '%') {
            o += *t;
            continue;
        }
        char c = t[1];
        // A lone '%' at the end of the template has nothing to name and is dropped.
        if (c == 0) break;
        ++t;
        if (c == 'd') {
            put(letter, 2);
        } else if (c == 'p') {
            put(letter, 2);
            long cut = lastSeparator(path, false);
            if (cut < 0) cut = static_cast<long>(std::strlen(path));
            else if (cut == 0) cut = 1;  // the root keeps its '\'
            put(path, static_cast<size_t>(cut));
        } else if (c == 'n') {
            // The program's directory without its closing separator, where '/' counts as one too.
            // With no separator, or only one at the very start, nothing is put in.
            long cut = lastSeparator(programPath, true);
            if (cut > 0) put(programPath, static_cast<size_t>(cut));
        } else if (c == 'i' && host.image) {
            const std::string word = interpreterWord(host.image);
            put(word.c_str(), word.size());
        } else if (c == 'o' && host.image) {
            // Any other letter after '%' matches no branch and vanishes together with its '%'; so
            // does a doubled '%%'.
            const std::string n = std::to_string(host.offset);
            put(n.c_str(), n.size());
        }
    }
    return o;
}

// Whether a template's parameters name the drive's image (%i or %o).
bool namesTheImage(const char* rest) {
    // Steps over the text in the same pairs as expand does, so both agree on what is a
    // placeholder: in "%%i" the two percent signs form one pair and the i is plain text.
    for (const char* t = rest; *t; ++t) {
        if (*t != '%' || !t[1]) continue;
        if (t[1] == 'i' || t[1] == 'o') return true;
        ++t;
    }
    return false;
}

}  // namespace

void expandTemplate(const char* rest, int drive, const char* path, const char* programPath, char* out) {
    // An empty HostSource makes %i and %o drop out here. The caller's buffer must hold
    // kParameterMax characters and the closing zero.
    const std::string o = expand(rest, drive, path, programPath, HostSource{}, kParameterMax);
    std::memcpy(out, o.c_str(), o.size() + 1);
}

// The session's drive and parameters must be set beforehand, as the table is allocated from them
// and then filled. Returns 1 when the FAT was read, -1 when it was unreadable, and 0 when memory
// ran out, which has then already been reported.
int loadDrive() {
    disk::allocateFat(menu.session.dp, menu.session.fat);
    if (!disk::sizeWorkAreas(menu.session)) {
        messageBox(23, 14, SJ("メモリー不足です。"), reportBox);
        return 0;
    }
    if (disk::readFat(menu.session.drive, menu.session.dp, menu.session.fat) == disk::fatUnreadable) return -1;
    return 1;
}

void computeTotals() {
    uint32_t cb = disk::clusterBytes(menu.session.dp);
    // Cluster numbers start at 2, so a highest cluster of 100 means 99 clusters.
    menu.totalBytes = cb * static_cast<uint32_t>(menu.session.dp.highestCluster - 1);
    menu.freeBytes = cb * disk::countFreeClusters(menu.session.fat);
}

namespace {

// An index that matches no row, such as -1, draws all items in the normal colour.
void drawItems(int selectedAttrItem) {
    for (int i = 0; i < menu.itemCount; ++i)
        putText(originX + 2, originY + 5 + i, menuItem(i), i == selectedAttrItem ? colCursor : colNormal);
}

// Whether the menu itself waits for a key (its selected item then shows).
bool menuWaiting = false;

void drawFrameAndSummary() {
    hideCursor();
    clearTopBox();
    clearLeftPanel();
    clearRightPanel();
    drawMainFrame();
    drawTitle(kMainTitle);
    drawBanner(bannerText());
    drawDrivePanel(menu.session.drive, menu.directory.path, menu.totalBytes, menu.freeBytes);
}

// The whole menu screen at a new size, beneath whatever screen is up.
void drawMenuAfterResize() {
    drawFrameAndSummary();
    drawItems(menuWaiting ? menu.selected : -1);
    drawLeftPanelTitle("  M A I N ");
    drawRightPanelTitle("   S U B  ");
    drawKeyBar(mainKeyLabels);
}

// The totals are computed first because the drive panel shows them. No item is highlighted here;
// runMainMenu marks the selected one just before it waits for a key.
void fullRedraw() {
    computeTotals();
    clearScreen();
    drawFrameAndSummary();
    drawItems(-1);
    refreshRows(originY, originY + usableRows - 1);
    menu.redraw = false;
}

// After a screen or a command came back: the program's colours, the panels
// and the items (the frame and the summary are still in place).
void afterScreen() {
    setPalette(programPalette);
    clearLeftPanel();
    clearRightPanel();
    drawItems(-1);
    // The screen may have changed the FAT: Free is counted from it again.
    computeTotals();
    drawSpaceFields(menu.totalBytes, menu.freeBytes);
}

[[noreturn]] void quit() {
    setPalette(savedPalette);
    showCursor();
    clearScreen();
    plat::exitProgram(0);
}

void dosShell() {
    setPalette(savedPalette);
    showCursor();
    clearScreen();
    // How to come back, before the shell's own prompt.
    static const char* const comeBack = SJ("exit で TORV に戻ります。 / type exit to return to torv\n");
    plat::writeOut(comeBack, std::strlen(comeBack));
    // An empty command line makes runCommand start an interactive shell instead of a single
    // command.
    menu.commandLine[0] = 0;
    // This must come before runCommand: with the loader present that call does not return, and the
    // menu's place would be lost.
    saveReturnState(link::resumeMenu, link::noPause, menu.session.drive, menu.directory.cluster, menu.directory.link,
                    menu.directory.path);
    runCommand(menu.commandLine);
    // Reached only without a loader, when the shell ran beneath this process and has left its own
    // text on the screen.
    menu.redraw = true;
}

void runItem(int item, int keyCode) {
    switch (item) {
    case 0:
        info::showDiskInformation(menu.session);
        break;
    case 1:
        sector::runSectorEditor(menu.session, menu.sectorPosition);
        break;
    case 2:
        fat::runFatEditor(menu.session, 0);
        break;
    case 3:
        directory::setShellServices({[] { return findLoader() != nullptr; }, saveReturnState, runCommand, bannerText});
        // A non-zero link on return from the directory editor is a request to see that cluster in
        // the FAT editor. Afterwards the directory editor comes up again, and this repeats until
        // it returns with a link of 0.
        do {
            directory::runDirectoryEditor(menu.session, menu.directory);
            if (menu.directory.link != 0) fat::runFatEditor(menu.session, menu.directory.link);
        } while (menu.directory.link != 0);
        break;
    default:
        // When no command was run the menu is still in place, so the clean-up in afterScreen is
        // skipped.
        if (!runMenuCommand(item, keyCode)) return;
        break;
    }
    afterScreen();
}

}  // namespace

namespace {

// A template that names the drive's image: its command line may take the
// loader's whole command tail; one that does not fit beeps and runs nothing,
// and so does a drive with no image on the host.
bool runImageCommand(const char* head, const char* rest, link::Pause pause, bool asking) {
    char image[512];
    HostSource host;
    if (!plat::driveSource(menu.session.drive, image, sizeof image, &host.offset)) {
        beep();
        return false;
    }
    host.image = image;
    // "/C", the command and the carriage return fill the loader's tail.
    constexpr size_t kLineMax = plat::link::kTailMax - 3;
    const size_t headLength = std::strlen(head);  // the program name and its blank
    // Expanding to one character more than a line can hold lets the length check below tell a text
    // that is too long from one that just fits.
    std::string params = expand(rest, menu.session.drive, menu.directory.path, menu.programPath, host, kLineMax + 1);
    while (!params.empty() && params.back() == ' ') params.pop_back();
    // The blanks that pad a template are gone by now, so only real parameters count against the
    // line.
    if (headLength + params.size() > kLineMax) {
        beep();
        return false;
    }
    if (asking) {
        const int room = static_cast<int>(kLineMax - headLength);
        // The extra byte and the zero fill keep the text terminated, even when the parameters take
        // up all of the room. The check above guarantees that they fit.
        std::string field(static_cast<size_t>(room) + 1, 0);
        std::memcpy(field.data(), params.c_str(), params.size());
        if (editLine(23, 10, SJ("パラメータを変更または入力して下さい。"), room, field.data()) == -1) return false;
        params = field.c_str();
    }
    const std::string line = std::string(head) + params;
    setPalette(savedPalette);
    showCursor();
    clearScreen();
    saveReturnState(link::resumeMenu, pause, menu.session.drive, menu.directory.cluster, menu.directory.link,
                    menu.directory.path);
    runCommand(line.c_str());
    menu.redraw = true;
    return true;
}

}  // namespace

// Turns a template into a command line and runs it; false means that it was given up before
// anything ran. Plain Enter asks for confirmation and lets the parameters be edited, while any
// other key code runs the template as it stands.
bool runMenuCommand(int item, int keyCode) {
    const char* t = menuTemplate(item - 4);
    char* cmd = menu.commandLine;
    link::Pause pause = link::noPause;
    if (t[0] == '$') {
        cmd[0] = 0;
        if (editLine(23, 10, SJ("コマンドとパラメータを入力して下さい。"), kCommandMax, cmd) == -1) return false;
        pause = link::pauseAfter;
    } else {
        bool ask = true;
        // The prefixes may stand in any order and number: '!' asks for a pause after the command,
        // '^' turns off the questions that Enter would bring.
        for (; *t == '!' || *t == '^'; ++t) {
            if (*t == '!') pause = link::pauseAfter;
            else ask = false;
        }
        bool asking = keyCode == keyEnter && ask;
        if (asking) {
            std::string question = std::string(menuItem(item)) + SJS("を実行しますか。");
            if (messageBox(23, 10, question.c_str(), yesNoBox)[0] != 'y') return false;
        }
        int n = 0;
        // Stopping at kCommandMax - 1 leaves a place for the blank, so cmd needs kCommandMax + 1
        // bytes with the zero. For "!QAPU %d" cmd becomes "QAPU " and the parameters start at
        // "%d", which on drive B turns into "B:".
        while (t[n] && t[n] != ' ' && n < kCommandMax - 1) {
            cmd[n] = t[n];
            ++n;
        }
        cmd[n++] = ' ';
        cmd[n] = 0;
        // Searched for in the template and not taken from n, so the rest of a program name that
        // was cut short does not end up among the parameters.
        const char* rest = t + std::strcspn(t, " ");
        while (*rest == ' ') ++rest;
        // Image templates take their own path, because a host file name may need more room than
        // kParameterMax allows.
        if (namesTheImage(rest)) return runImageCommand(cmd, rest, pause, asking);
        char params[kParameterMax + 1];
        expandTemplate(rest, menu.session.drive, menu.directory.path, menu.programPath, params);
        if (asking && editLine(23, 10, SJ("パラメータを変更または入力して下さい。"), kParameterMax, params) == -1)
            return false;
        // Parameters beyond kCommandMax are cut off here without a message, unlike in
        // runImageCommand, which refuses a line that is too long.
        for (const char* p = params; *p && n < kCommandMax; ++p) cmd[n++] = *p;
        cmd[n] = 0;
    }
    setPalette(savedPalette);
    showCursor();
    clearScreen();
    saveReturnState(link::resumeMenu, pause, menu.session.drive, menu.directory.cluster, menu.directory.link,
                    menu.directory.path);
    runCommand(cmd);
    menu.redraw = true;
    return true;
}

void changeDrive() {
    const char* answer = messageBox(23, 10, SJ("変更したいドライブを入力して下さい。　A,B..."), 1);
    char c = answer[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return;
    int drive = c - 'A';
    // The new parameters are read straight into the session, before the drive is known to be
    // usable. On failure the old drive's parameters are therefore read again, while its number,
    // FAT and work areas have not been touched yet.
    if (!disk::getDriveParams(drive, menu.session.dp)) {
        messageBox(23, 14, SJ("指定が不正です。"), reportBox);
        disk::getDriveParams(menu.session.drive, menu.session.dp);
        return;
    }
    // The drive number has to be in place before loadDrive, which reads the FAT of the session's
    // drive. The old drive's tables are dropped first so that nothing of them carries over.
    menu.session.drive = drive;
    menu.session.fat = disk::FatTable{};
    menu.session.work = disk::WorkAreas{};
    // A FAT that could not be read completely stays in use for viewing; the
    // table's own flag keeps it from being written back.
    if (loadDrive() == 0) plat::exitProgram(1);
    computeTotals();
    std::strcpy(menu.directory.path, "\\*.*");
    // Drawn once with a blank path to wipe a longer old one, then with the real path.
    drawDrivePanel(menu.session.drive, "                                        ", menu.totalBytes, menu.freeBytes);
    drawDrivePanel(menu.session.drive, menu.directory.path, menu.totalBytes, menu.freeBytes);
    // The sector position, directory cluster and link belonged to the previous drive and mean
    // nothing on the new one.
    menu.sectorPosition = 0;
    menu.directory.cluster = 0;
    menu.directory.link = 0;
}

void runMainMenu() {
    waitUntilLargeEnough();
    RedrawOnResize redrawn(drawMenuAfterResize);
    for (;;) {
        if (menu.redraw) fullRedraw();
        drawLeftPanelTitle("  M A I N ");
        drawRightPanelTitle("   S U B  ");
        drawKeyBar(mainKeyLabels);

        int code = 0;
        // Coming back from a command started in the directory editor acts like Enter on item 3.
        // The resume value is reset first, so this happens once and the next round waits for a
        // key.
        if (menu.resume == link::resumeDirectory) {
            menu.resume = link::resumeMenu;
            menu.selected = 3;
            code = keyEnter;
        } else {
            putText(originX + 2, originY + 5 + menu.selected, menuItem(menu.selected), colCursor);
            refreshRows(originY, originY + usableRows - 1);
            uint8_t ch = 0;
            // Set only around the wait, so that a resize during a screen or a dialog redraws the
            // menu without a highlighted item.
            menuWaiting = true;
            code = waitCommand(mainKeys, &ch);
            menuWaiting = false;
            putText(originX + 2, originY + 5 + menu.selected, menuItem(menu.selected), colNormal);
            if (code == 0) {
                // A character that is no letter: a digit or A-F picks the item.
                if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
                // Digits pick items 0 to 9 and A to F items 10 to 15, as far as they exist: with
                // 12 items B picks item 11 and C does nothing. The pick counts as plain Enter, so
                // a command still asks first.
                if (ch >= '0' && ch <= '9' && ch - '0' < menu.itemCount) {
                    menu.selected = ch - '0';
                    code = keyEnter;
                } else if (ch >= 'A' && ch <= 'F' && ch - 'A' + 10 < menu.itemCount) {
                    menu.selected = ch - 'A' + 10;
                    code = keyEnter;
                } else {
                    continue;
                }
            }
        }

        switch (code) {
        case keyUp:
            // The selection wraps at both ends: with 12 items, up from 0 goes to 11 and down from
            // 11 goes to 0.
            menu.selected = menu.selected == 0 ? menu.itemCount - 1 : menu.selected - 1;
            break;
        case keyDown:
            menu.selected = menu.selected == menu.itemCount - 1 ? 0 : menu.selected + 1;
            break;
        case keyEnter:
        case keyShiftEnter:
            runItem(menu.selected, code);
            break;
        case keyF(1):
            changeDrive();
            break;
        case keyF(9):
            dosShell();
            break;
        case keyF(10):
        case keyEsc:
            // No break is needed, as quit does not return.
            quit();
        case keyF(11):
        case keyHome:
            viewers::runPager();
            break;
        case keyF(12):
        case keyEnd:
            viewers::showHelp("main");
            break;
        default:
            break;
        }
    }
}

void resetState() {
    menu = MenuState{};
    // This flag lives outside MenuState, so assigning a fresh state does not clear it.
    menuWaiting = false;
    useMenuConf(nullptr);
}

}  // namespace shell

// The start-up: screen, loader link, drive choice, the drive's parameters
// and FAT, then the main menu.
#include "shell/startup.h"

#include <cstring>
#include <string>

#include "disk/drive.h"
#include "platform/platform.h"
#include "screen/boxes.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "shell/fat_fallback.h"
#include "shell/loader.h"
#include "shell/main_menu.h"
#include "shell/menu_conf.h"

namespace shell {

int torvMain(int argc, char** argv) {
    if (screen::startScreen() != screen::StartResult::ok) return 0;
    // Failed disk accesses come back to their callers as errors on this
    // machine; there is no critical-error prompt to answer.

    menu = MenuState{};
    if (argc > 0 && argv[0]) {
        // DOS passes the program's full path; a program found through the
        // search path is named without its directory, which then comes from
        // the machine (what '%n' of the command templates stands for).
        std::string program = argv[0];
        const char* dir = plat::programDirectory();
        if (program.find_first_of("\\/") == std::string::npos && dir != nullptr && dir[0] != 0) {
            std::string d = dir;
            if (d.back() != '/' && d.back() != '\\') d += '/';
            program = d + program;
        }
        std::strncpy(menu.programPath, program.c_str(), sizeof menu.programPath - 1);
    }
    if (isFreshStart()) {
        menu.directory.cluster = 0;
        menu.directory.link = 0;
        std::strcpy(menu.directory.path, "\\*.*");
        menu.resume = link::resumeMenu;
        menu.pause = link::noPause;
        if (argc < 2 || !argv[1] || !argv[1][0]) {
            menu.session.drive = plat::currentDrive();
        } else {
            char c = argv[1][0];
            if (c >= 'a' && c <= 'z') menu.session.drive = c - 'a';
            else if (c >= 'A' && c <= 'Z') menu.session.drive = c - 'A';
            else menu.session.drive = 0;
        }
    } else {
        uint16_t drive = 0;
        loadReturnState(menu.resume, menu.pause, drive, menu.directory.cluster, menu.directory.link,
                        menu.directory.path, sizeof menu.directory.path);
        menu.session.drive = drive;
    }

    if (!disk::getDriveParams(menu.session.drive, menu.session.dp)) {
        screen::messageBox(23, 14, SJ("ディスクがセットされていないか、不正なディスクです。"), screen::reportBox);
        // A boot sector refused for a reason the user can act on says so.
        switch (disk::bootSectorRefusal(menu.session.drive)) {
            case fatfmt::BootRefusal::clusterTooLarge:
                screen::messageBox(23, 14, SJ("クラスタが64KBを超えています。"), screen::reportBox);
                break;
            case fatfmt::BootRefusal::sectorSize:
                screen::messageBox(23, 14, SJ("セクタの長さが扱えない値です。"), screen::reportBox);
                break;
            default:
                break;
        }
        return 1;
    }
    // FAT copy 1 unreadable: copy 2 may stand in for it, when the user says
    // so. Declined, or no copy to stand in: no FAT to edit, and the disk is
    // as unusable as one without a volume.
    const int loaded = loadDrive();
    if (loaded == 0) return 1;
    if (loaded == -1 && useSecondFatCopy(menu.session) != 1) {
        screen::messageBox(23, 14, SJ("ディスクがセットされていないか、不正なディスクです。"), screen::reportBox);
        return 1;
    }
    computeTotals();
    // A drive whose journal cannot be written was opened read-only: told once.
    if (isFreshStart() && plat::startupNotice() == plat::kJournalReadOnly)
        screen::messageBox(23, 14, SJ("ジャーナルが書けないので、読み出し専用で開きました"), screen::reportBox);

    // The menu file's tools, when there is one; what is wrong with it is
    // said once, on the first start.
    loadMenuConf(isFreshStart());
    menu.itemCount = countMenuItems();
    menu.selected = 0;
    menu.sectorPosition = 0;
    menu.redraw = true;

    if (menu.pause == link::pauseAfter) {
        const std::string lines = SJS("TORV.EXEに戻ります。") + "\n" + SJS("何かキーを押して下さい") + "\n";
        plat::writeOut(lines.data(), lines.size());
        if (screen::readCharNoEcho() == 0) screen::readCharNoEcho();
    }
    runMainMenu();
}

}  // namespace shell

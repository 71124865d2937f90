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
#include "shell/loader.h"
#include "shell/main_menu.h"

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
        menu.dirCluster = 0;
        menu.clusterLink = 0;
        std::strcpy(menu.currentPath, "\\*.*");
        menu.resume = 0;
        menu.pause = 0;
        if (argc < 2 || !argv[1] || !argv[1][0]) {
            menu.currentDrive = static_cast<uint16_t>(plat::currentDrive());
        } else {
            char c = argv[1][0];
            if (c >= 'a' && c <= 'z') menu.currentDrive = static_cast<uint16_t>(c - 'a');
            else if (c >= 'A' && c <= 'Z') menu.currentDrive = static_cast<uint16_t>(c - 'A');
            else menu.currentDrive = 0;
        }
    } else {
        loadReturnState(menu.resume, menu.pause, menu.currentDrive, menu.dirCluster, menu.clusterLink,
                        menu.currentPath, sizeof menu.currentPath);
    }

    if (!disk::getDriveParams(menu.currentDrive, menu.dp)) {
        screen::messageBox(23, 14, SJ("ディスクがセットされていないか、不正なディスクです。"), 0);
        return 1;
    }
    if (loadDrive() != 1) return 1;
    computeTotals();

    menu.itemCount = countMenuItems();
    menu.selected = 0;
    menu.sectorPosition = 0;
    menu.redraw = true;

    if (menu.pause == 1) {
        const std::string lines = SJS("TORV.EXEに戻ります。") + "\n" + SJS("何かキーを押して下さい") + "\n";
        plat::writeOut(lines.data(), lines.size());
        if (screen::readCharNoEcho() == 0) screen::readCharNoEcho();
    }
    runMainMenu();
}

}  // namespace shell

/*
 * Reads copy 2 into a table of its own, so the question comes up only when that copy can be read,
 * and a no leaves the session's table untouched.
 */
#include "shell/fat_fallback.h"

#include "disk/fat.h"
#include "disk/volume_check.h"
#include "screen/boxes.h"
#include "screen/sjis.h"

namespace shell {

int useSecondFatCopy(disk::DriveSession& session) {
    if (session.dp.fatCount < 2) return -1;
    disk::FatTable second;
    disk::allocateFat(session.dp, second);
    if (disk::readFatCopy(session.drive, session.dp, 1, second) == disk::fatUnreadable) return -1;
    if (screen::messageBox(23, 10, SJ("ＦＡＴ１が読めません。ＦＡＴ２を使いますか"), screen::yesNoBox)[0] != 'y') return 0;
    session.fat = std::move(second);
    return 1;
}

}  // namespace shell

// The start-up's way past an unreadable first FAT copy.
#pragma once

#include "disk/session.h"

namespace shell {

// When FAT copy 1 of the session's drive could not be read and copy 2 can:
// asks at (23, 10) whether to use copy 2, and on yes the session's table is
// copy 2 (a later write puts it into both copies). 1 on yes, 0 on no, -1
// when nothing was asked (no second copy, or it cannot be read either).
int useSecondFatCopy(disk::DriveSession& session);

}  // namespace shell

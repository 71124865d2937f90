#include "shell/check.h"

#include "disk/drive.h"
#include "disk/fat.h"
#include "disk/volume_check.h"

namespace shell {

int checkDrive(int drive, std::vector<std::string>& lines) {
    disk::DriveParams dp;
    if (disk::getDriveParams(drive, dp) != 1 || dp.bytesPerSector == 0) {
        lines.push_back("no FAT12/FAT16 volume can be read here");
        return 3;
    }
    // The chains are those of the first copy; when it cannot be read, the
    // second copy stands in for it and the report says so.
    disk::FatTable fat;
    disk::allocateFat(dp, fat);
    bool firstUnreadable = false;
    if (disk::readFat(drive, dp, fat) == disk::fatUnreadable) {
        firstUnreadable = true;
        if (dp.fatCount < 2 || disk::readFatCopy(drive, dp, 1, fat) == disk::fatUnreadable) {
            lines.push_back("the FAT cannot be read");
            return 3;
        }
    }
    disk::CheckReport report;
    disk::checkVolume(drive, dp, fat, report);
    if (firstUnreadable) {
        disk::Finding f;
        f.kind = disk::FindingKind::fatCopyUnreadable;
        f.value = 1;
        report.findings.insert(report.findings.begin(), f);
        // The comparison fails on copy 1 as well: that line says nothing new.
        std::erase_if(report.findings, [](const disk::Finding& x) {
            return x.kind == disk::FindingKind::fatCopyUnreadable && x.value == 2;
        });
    }
    for (const disk::Finding& f : report.findings) lines.push_back(disk::describeFinding(f, fat.width));
    return report.findings.empty() ? 0 : 1;
}

}  // namespace shell

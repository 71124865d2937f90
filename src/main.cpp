// torv on the host: parses the command line, mounts the drives, installs
// the host machine and runs the program with a DOS-style argument list.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/host/cmdline.h"
#include "platform/host/drives.h"
#include "platform/host/geometry.h"
#include "platform/host/host_backend.h"
#include "platform/host/journal.h"
#include "platform/host/loader_role.h"
#include "platform/host/mount.h"
#include "platform/host/undo.h"
#include "platform/platform.h"
#include "shell/check.h"
#include "shell/startup.h"
#include "torv_commit.h"

// --check: every drive the image gives, read-only; the worst status wins
// (3 unreadable, 1 faults found, 0 clean).
static int runCheck(cmdline::Options options) {
    options.readOnly = true;
    std::string error;
    std::vector<std::string> notices;
    if (hostmount::mountAll(options, error, notices) != 0) {
        std::fprintf(stderr, "torv: %s\n", error.c_str());
        return 3;
    }
    plat::install(&hostterm::backend());
    std::vector<int> drives;
    for (int d = 0; d < 26; ++d)
        if (hostdrives::isMounted(d)) drives.push_back(d);
    int status = 0;
    for (int d : drives) {
        std::vector<std::string> lines;
        const int s = shell::checkDrive(d, lines);
        const std::string tag = drives.size() > 1 ? std::string(1, static_cast<char>('A' + d)) + ": " : "";
        for (const std::string& line : lines) std::printf("%s%s\n", tag.c_str(), cp932::toUtf8(line).c_str());
        if (s == 3 || (s == 1 && status == 0)) status = s;
    }
    std::fflush(stdout);
    return status;
}

int main(int argc, char** argv) {
    cmdline::Options options;
    std::string error;
    int sampleFd = -1;
    // The editor started by the loader takes the drives the loader handed
    // over; torv as the user starts it parses its arguments and becomes the
    // loader, unless --no-loader asks it to run on its own.
    bool handedOver = loaderrole::takeHandedOver(options, sampleFd);
    if (!handedOver) {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (cmdline::parse(args, cmdline::pathExists, options, error) != 0) {
            std::fprintf(stderr, "torv: %s\n%s", error.c_str(), cmdline::usage().c_str());
            return 2;
        }
        if (options.help) {
            std::fputs(cmdline::usage().c_str(), stdout);
            return 0;
        }
        if (options.version) {
            std::puts("torv " TORV_VERSION " (commit " TORV_COMMIT ")");
            return 0;
        }
        if (options.check) return runCheck(options);
        if (!options.findGeometry.empty()) {
            std::string report;
            const int status = hostgeom::findGeometryReport(options.findGeometry, report);
            std::fputs(report.c_str(), status == 0 ? stdout : stderr);
            return status;
        }
        if (int status = hostmount::refuseSameImageTwice(options, error); status != 0) {
            std::fprintf(stderr, "torv: %s\n", error.c_str());
            return status;
        }
    }
    // The journal of every writable image: on unless --no-journal; a
    // restart after a command goes on with the session it started.
    hostjournal::Settings journal;
    journal.enabled = !options.noJournal;
    journal.directory = options.journalDir;
    journal.limit = options.journalLimit;
    journal.continueSession = loaderrole::isRestart();
    journal.setAsideForeign = options.action == cmdline::Action::kEdit;
    hostjournal::readFaultSwitches(journal);
    hostjournal::configure(journal);
    if (!handedOver && options.action != cmdline::Action::kEdit) {
        std::string out, err;
        int status = hostundo::run(options, out, err);
        std::fputs(out.c_str(), stdout);
        std::fputs(err.c_str(), stderr);
        return status;
    }
    if (!handedOver) {
        if (int status = loaderrole::begin(options, argv[0], sampleFd); status >= 0) return status;
    }
    std::vector<std::string> notices;
    if (int status = hostmount::mountAll(options, error, notices, sampleFd, loaderrole::isRestart()); status != 0) {
        std::fprintf(stderr, "torv: %s\n", error.c_str());
        return status;
    }
    // A restart after a command does not repeat what the first start said.
    if (!loaderrole::isRestart()) {
        for (const std::string& n : notices) std::fprintf(stderr, "torv: %s\n", n.c_str());
    }

    // The program sees what DOS would pass: its own path and the drive argument.
    std::string program = cp932::fromUtf8(argv[0]);
    std::string drive = options.drive;
    std::vector<char*> dosArgv{program.data()};
    if (!drive.empty()) dosArgv.push_back(drive.data());
    dosArgv.push_back(nullptr);

    plat::install(&hostterm::backend());
    return shell::torvMain(static_cast<int>(dosArgv.size()) - 1, dosArgv.data());
}

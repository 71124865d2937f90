/*
 * Settles at program start whether the process runs the loader or goes on as the editor, and
 * carries the options between the two as one text. The loader side prepares the sample disk once,
 * packs its descriptor with the options and waits for the editor to end. The editor side unpacks
 * that text instead of parsing its arguments, so pack and unpack have to keep the same form: a
 * decimal number, a semicolon, the encoded options.
 */
#include "platform/host/loader_role.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/host/loader.h"
#include "platform/host/mount.h"
#include "platform/sampledisk.h"
#include "platform/loader_area.h"

namespace loaderrole {
namespace {

std::string ownExecutable(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0 ? argv0 : "torv";
}

}  // namespace

std::string pack(const cmdline::Options& options, int sampleFd) {
    return std::to_string(sampleFd) + ";" + cmdline::encode(options);
}

bool unpack(const std::string& table, cmdline::Options& options, int& sampleFd) {
    size_t semi = table.find(';');
    // At most nine characters before the semicolon keep std::stoi below from overflowing. "-1" (no
    // descriptor) passes, a lone "-" does not.
    if (semi == std::string::npos || semi == 0 || semi > 9) return false;
    std::string fdText = table.substr(0, semi);
    size_t digits = fdText[0] == '-' ? 1 : 0;
    if (digits == fdText.size() || fdText.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    cmdline::Options o;
    if (!cmdline::decode(table.substr(semi + 1), o)) return false;
    options = o;
    sampleFd = std::stoi(fdText);
    return true;
}

bool isRestart() {
    size_t size = 0;
    const uint8_t* area = hostloader::parentArea(&size);
    return area && area[plat::link::kStartFlag] != 0;
}

bool takeHandedOver(cmdline::Options& options, int& sampleFd) {
    if (!hostloader::startedByLoader()) return false;
    if (!unpack(hostloader::handedDriveTable(), options, sampleFd)) {
        std::fputs("torv: the loader handed over an unreadable drive table\n", stderr);
        std::exit(1);
    }
    return true;
}

int begin(cmdline::Options& options, const char* argv0, int& sampleFd) {
    if (options.noLoader) return -1;

    // What happens once per run of the loader: the sample file is written,
    // the sample disk in memory is made, and both are the same for every
    // start of the editor.
    hostloader::LoaderSetup setup;
    for (auto& m : options.mounts) {
        if (!m.sample) continue;
        std::string error;
        if (!hostmount::writeSampleFile(m.path, error)) {
            std::fprintf(stderr, "torv: %s\n", error.c_str());
            return 1;
        }
        // The file exists now. An editor that still saw the flag would try to create it again,
        // which O_EXCL refuses.
        m.sample = false;
    }
    if (options.mounts.empty()) {
        std::vector<uint8_t> image = sampledisk::build();
        sampleFd = hostloader::memoryFile("torv-sample", image.data(), image.size());
        if (sampleFd < 0) {
            std::fputs("torv: cannot make the sample disk in memory\n", stderr);
            return 1;
        }
        // The descriptor is close-on-exec and the table carries only its number, so it has to be
        // listed here to stay open in the editor.
        setup.keepFds.push_back(sampleFd);
    }
    setup.editorPath = "/proc/self/exe";
    setup.ownPath = ownExecutable(argv0);
    setup.editorArgs = {argv0 ? argv0 : "torv"};
    if (!options.drive.empty()) setup.editorArgs.push_back(options.drive);
    // The text is a snapshot, so it is packed only after the sample flags are cleared and sampleFd
    // is set.
    setup.driveTable = pack(options, sampleFd);
    int status = hostloader::runLoader(setup);
    if (sampleFd >= 0) close(sampleFd);
    return status;
}

}  // namespace loaderrole

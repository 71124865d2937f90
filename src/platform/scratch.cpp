// A private directory for host copies that host programs read (the
// directory editor's pager copy).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/cp932.h"
#include "platform/platform.h"

namespace plat {

namespace {

// "<TMPDIR or /tmp>/torv-<user>-<session>" in UTF-8. The session is the
// loader's process when the program runs under it (a restart finds the
// copy the command read), else this process.
std::string scratchPath(Backend& backend) {
    const char* base = std::getenv("TMPDIR");
    std::string path = base && *base ? base : "/tmp";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t size = 0;
    const long session = backend.parentArea(&size) ? static_cast<long>(getppid()) : static_cast<long>(getpid());
    path += "/torv-" + std::to_string(static_cast<unsigned long>(getuid())) + "-" + std::to_string(session);
    return path;
}

// The user's own directory that nobody else may enter, not a link.
bool privateDirectory(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

const char* Backend::scratchDirectory(bool create) {
    static std::string shown;
    const std::string path = scratchPath(*this);
    if (create && mkdir(path.c_str(), 0700) != 0) {
        // It may be there from before; it is used only when it is private.
    }
    if (!privateDirectory(path)) return "";
    shown = cp932::fromUtf8(path);
    return shown.c_str();
}

void Backend::removeScratchDirectory() {
    const std::string path = scratchPath(*this);
    if (!privateDirectory(path)) return;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            unlink((path + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

}  // namespace plat

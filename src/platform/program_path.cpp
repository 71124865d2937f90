// Where the running executable lives, for the files that travel beside it.
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/cp932.h"
#include "platform/platform.h"

namespace plat {

const char* Backend::programDirectory() {
    static std::string directory;
    static bool settled = false;
    if (!settled) {
        settled = true;
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            std::string full(path, static_cast<size_t>(n));
            size_t slash = full.rfind('/');
            if (slash != std::string::npos) {
                // Texts cross the platform interface as code page 932.
                directory = cp932::fromUtf8(full.substr(0, slash == 0 ? 1 : slash));
            }
        }
    }
    return directory.c_str();
}

}  // namespace plat

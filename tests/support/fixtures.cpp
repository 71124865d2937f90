#include "support/fixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures {

std::string dir() {
    const char* env = std::getenv("TORV_FIXTURES");
    std::string d = env && *env ? env : TORV_FIXTURES_DIR;
    std::ifstream probe(d + "/MANIFEST.json");
    return probe ? d : std::string();
}

std::string image(const std::string& name) {
    std::string d = dir();
    if (d.empty()) return {};
    std::string p = d + "/" + name;
    std::ifstream probe(p);
    return probe ? p : std::string();
}

std::string testImagesDir() {
    const char* env = std::getenv("TORV_TEST_IMAGES");
    return env && *env ? env : TORV_TEST_IMAGES_DIR;
}

std::string testImage(const std::string& name) {
    std::string p = testImagesDir() + "/" + name;
    std::ifstream probe(p);
    return probe ? p : std::string();
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<unsigned char> data(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) return {};
    return data;
}

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

int run(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        if (out) out->append(buf.data(), n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempFile::TempFile(const std::string& name)
    : path(::testing::TempDir() + name + "-" + std::to_string(::getpid())) {}

TempFile::~TempFile() { std::remove(path.c_str()); }

}  // namespace fixtures

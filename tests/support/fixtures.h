// Access to the FAT fixture volumes and the other images the tests read.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fixtures {

// The directory of the fixture volumes (TORV_FIXTURES: the set
// tests/images/mk-fixtures.sh builds, or the shared set on the second pass),
// "" when it holds no MANIFEST.json.
std::string dir();
// Full path of one fixture volume ("floppy144.img"), "" when missing.
std::string image(const std::string& name);
// An image the project builds itself (tests/images/mk-*.sh), "" when
// missing; those are always built, so a test fails rather than skips.
std::string testImage(const std::string& name);
// The directory of those images.
std::string testImagesDir();
// The whole file, empty when missing.
std::vector<unsigned char> readFile(const std::string& path);
// True when CI=true is set: missing fixtures or tools are then failures.
bool inCi();
// Runs a shell command, returns its exit status; output goes to *out when given.
int run(const std::string& command, std::string* out = nullptr);

// Puts every module's state and test seams back as the program starts
// (drives, bad sectors and read faults, journal settings, the screen's held
// refresh and pending scan code, the FAT editor's
// seams, the sector editor's globals, the pager and the help file, the
// directory editor's shell services, the main menu). Called before every
// test; a test may call it to start again part way.
void resetModuleState();

// A path in the test temporary directory, named per process, removed at the end.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

}  // namespace fixtures

// Fails the test when a fixture volume is missing: they are always built.
#define REQUIRE_IMAGE(var, name)                 \
    std::string var = ::fixtures::image(name);   \
    if (var.empty()) FAIL() << "fixture image " << (name) << " was not built (tests/images/mk-fixtures.sh)";

// Fails the test when a project-built image is missing (it always should be).
#define REQUIRE_TEST_IMAGE(var, name)                                              \
    std::string var = ::fixtures::testImage(name);                                 \
    if (var.empty()) FAIL() << "test image " << (name) << " was not built (tests/images)";

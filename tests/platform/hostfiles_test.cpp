// Host files through the POSIX calls, alone and under the file services.
#include "platform/host/hostfiles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "platform/fake.h"
#include "platform/files.h"
#include "platform/files_support.h"

namespace {

using namespace filetest;
namespace fs = std::filesystem;


struct HostScope {
    HostFilesFake fake;
    plat::Backend* previous;
    std::string dir = makeTempDir();
    fs::path oldCwd = fs::current_path();
    HostScope() : previous(plat::installed()) {
        plat::install(&fake);
        fs::current_path(dir);
    }
    ~HostScope() {
        fs::current_path(oldCwd);
        plat::install(previous);
        removeDir(dir);
    }
};

std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

bool put(const char* path, const char* mode, const std::string& data) {
    plat::File* f = plat::fileOpen(path, mode);
    if (!f) return false;
    bool ok = plat::fileWrite(f, data.data(), data.size()) == data.size();
    return plat::fileClose(f) == 0 && ok;
}

TEST(HostFiles, ModesOnRealFiles) {
    HostScope s;
    fs::create_directory(s.dir + "/sub");
    // Relative paths start at the working directory; '\' separates like '/'.
    ASSERT_TRUE(put("sub\\out.txt", "w", "one\ntwo\n"));
    EXPECT_EQ(text(readHostFile(s.dir + "/sub/out.txt")), "one\r\ntwo\r\n");  // text mode writes CR LF
    ASSERT_TRUE(put("sub/out.txt", "ab", "three"));
    std::vector<uint8_t> got;
    ASSERT_TRUE(readThrough("sub\\out.txt", got, "r"));
    EXPECT_EQ(text(got), "one\ntwo\nthree");
    ASSERT_TRUE(put((s.dir + "\\sub\\out.txt").c_str(), "wb", "new"));  // absolute, truncated
    ASSERT_TRUE(readThrough("sub/out.txt", got, "rb"));
    EXPECT_EQ(text(got), "new");
    // r+b writes in place; w+b reads what it wrote.
    plat::File* f = plat::fileOpen("sub/out.txt", "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat::fileSeek(f, 1, 0), 0);
    EXPECT_EQ(plat::fileWrite(f, "E", 1), 1u);
    EXPECT_EQ(plat::fileSeek(f, 0, 0), 0);
    char buf[8] = {};
    EXPECT_EQ(plat::fileRead(f, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "nEw");
    EXPECT_TRUE(plat::fileEof(f));
    EXPECT_EQ(plat::fileClose(f), 0);
    EXPECT_EQ(plat::fileOpen("missing.txt", "rb"), nullptr);
    EXPECT_EQ(plat::fileOpen("missing.txt", "r+b"), nullptr);
    EXPECT_EQ(plat::fileOpen("sub", "rb"), nullptr);  // a directory
    // A Shift-JIS name arrives on the host in UTF-8.
    ASSERT_TRUE(put("sub\\\x95\x5C.txt", "wb", "x"));
    EXPECT_TRUE(fs::exists(fs::u8path(s.dir + "/sub/\xE8\xA1\xA8.txt")));
}

TEST(HostFiles, DateTimeAndReadOnly) {
    HostScope s;
    plat::File* f = plat::fileOpen("stamp.bin", "w+b");
    ASSERT_NE(f, nullptr);
    // 2001-02-03 12:34:56 local time
    uint16_t date = (21 << 9) | (2 << 5) | 3, time = (12 << 11) | (34 << 5) | 28;
    EXPECT_EQ(plat::fileSetDateTime(f, date, time), 0);
    EXPECT_EQ(plat::fileWrite(f, "data", 4), 4u);  // written after the stamp: the stamp still wins
    EXPECT_EQ(plat::fileClose(f), 0);
    std::tm tm{};
    tm.tm_year = 101;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 12;
    tm.tm_min = 34;
    tm.tm_sec = 56;
    tm.tm_isdst = -1;
    auto want = std::mktime(&tm);
    auto got = fs::last_write_time("stamp.bin");
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(got).time_since_epoch());
    EXPECT_EQ(secs.count(), static_cast<long long>(want));

    EXPECT_EQ(plat::fileSetAttributes("stamp.bin", 0x21), 0);
    EXPECT_EQ(fs::status("stamp.bin").permissions() & fs::perms::owner_write, fs::perms::none);
    for (const char* mode : {"r+b", "wb", "w+b", "ab"}) EXPECT_EQ(plat::fileOpen("stamp.bin", mode), nullptr) << mode;
    std::vector<uint8_t> data;
    EXPECT_TRUE(readThrough("stamp.bin", data));
    EXPECT_EQ(plat::fileSetAttributes("stamp.bin", 0x20), 0);
    plat::File* again = plat::fileOpen("stamp.bin", "r+b");
    EXPECT_NE(again, nullptr);
    if (again) plat::fileClose(again);
    EXPECT_EQ(plat::fileSetAttributes("missing.bin", 0x20), -1);
    EXPECT_EQ(hostfiles::setTime(-1, date, time), -1);
    EXPECT_EQ(hostfiles::setTime(0, 0, 0), -1);  // month 0 is no date
}

// Only regular files open: a FIFO (whose open would wait for its other end
// for good), a device or a directory fails at once, in every mode.
TEST(HostFiles, OnlyRegularFilesOpen) {
    HostScope s;
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    fs::create_directory("dir");
    for (const char* path : {"fifo", "/dev/null", "/dev/zero", "dir"}) {
        for (const char* mode : {"rb", "r", "r+b", "wb", "w+b", "ab"}) {
            plat::File* f = plat::fileOpen(path, mode);
            EXPECT_EQ(f, nullptr) << path << " " << mode;
            if (f) plat::fileClose(f);
        }
    }
    EXPECT_EQ(fs::status("fifo").type(), fs::file_type::fifo);
    ASSERT_TRUE(put("plain.bin", "wb", "ok"));
    std::vector<uint8_t> got;
    ASSERT_TRUE(readThrough("plain.bin", got, "rb"));
    EXPECT_EQ(text(got), "ok");
}

}  // namespace

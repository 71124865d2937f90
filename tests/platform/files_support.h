// Helpers of the file-service tests: fixture images on fake drives, written
// back to temporary files for mtools and fsck.fat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/files.h"
#include "platform/host/hostfiles.h"
#include "support/fixtures.h"

namespace filetest {

// create_directory returns false when the name already exists, so the loop draws another number;
// other failures throw. The caller gets a new, empty directory and must remove it.
inline std::string makeTempDir() {
    std::random_device rd;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::filesystem::path p = base / ("torv-files-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) return p.string();
    }
}

// The error_code overload keeps a failed removal from throwing, which matters because ~Scratch
// calls this.
inline void removeDir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Opening at the end makes tellg give the size. A file that cannot be opened yields an empty
// vector, just as an empty file does.
inline std::vector<uint8_t> readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> data(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

// Earlier content is replaced, so one name can serve for several images in turn.
inline void writeHostFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Drops the first offset bytes, clamped to the image size so the erase range stays valid. The
// result indexes f.drives.
inline int mountImage(plat::FakePlatform& f, const std::string& imagePath, size_t offset = 0) {
    std::vector<uint8_t> image = readHostFile(imagePath);
    if (offset) image.erase(image.begin(), image.begin() + static_cast<long>(std::min(offset, image.size())));
    return f.addDrive(std::move(image));
}

// Returns false for a failed open and for a read error; after a read error, out keeps the bytes
// read so far. The error flag is fetched before the close ends the handle.
inline bool readThrough(const std::string& path, std::vector<uint8_t>& out, const char* mode = "rb") {
    out.clear();
    plat::File* file = plat::fileOpen(path.c_str(), mode);
    if (!file) return false;
    uint8_t buf[1000];
    size_t n;
    while ((n = plat::fileRead(file, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !plat::fileError(file);
    plat::fileClose(file);
    return ok;
}

// Repeatable test bytes: seed 1 gives x = 1103527590, whose bits 16 to 23 make the first byte 198.
// The 64-bit product cannot overflow.
inline std::vector<uint8_t> lcg(uint32_t seed, size_t n) {
    std::vector<uint8_t> out(n);
    uint64_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = (x * 1103515245 + 12345) % (1ull << 31);
        out[i] = static_cast<uint8_t>((x >> 16) & 0xFF);
    }
    return out;
}

// A quote inside the string closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline int sh(const std::string& command, std::string* out = nullptr) { return fixtures::run(command + " 2>&1", out); }

// With -n the checker leaves the image unchanged.
inline int fsck(const std::string& image, std::string* out = nullptr) { return sh("fsck.fat -n " + quote(image), out); }

// Calls fixtures::run directly, not sh, so that error text is not merged into the file's bytes. On
// failure out is untouched.
inline bool mtype(const std::string& image, const std::string& path, std::vector<uint8_t>& out) {
    std::string text;
    if (fixtures::run("MTOOLS_SKIP_CHECK=1 mtype -i " + quote(image) + " " + quote(path), &text) != 0) return false;
    out.assign(text.begin(), text.end());
    return true;
}

// The fake machine whose host files are the real files of this machine.
struct HostFilesFake : plat::FakePlatform {
    int hostOpen(const char* path, int flags) override { return hostfiles::open(path, flags); }
    long hostRead(int h, void* b, size_t n) override { return hostfiles::read(h, b, n); }
    long hostWrite(int h, const void* b, size_t n) override { return hostfiles::write(h, b, n); }
    long hostSeek(int h, long o, int w) override { return hostfiles::seek(h, o, w); }
    int hostClose(int h) override { return hostfiles::close(h); }
    int hostSetTime(int h, uint16_t d, uint16_t t) override { return hostfiles::setTime(h, d, t); }
    int hostSetAttributes(const char* p, uint8_t a) override { return hostfiles::setAttributes(p, a); }
    int hostRemove(const char* p) override { return hostfiles::remove(p); }
};

}  // namespace filetest

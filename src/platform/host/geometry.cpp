/*
 * Turns a format name, field=value text or the raw bytes of an image into a FAT volume layout, and
 * a layout into a boot sector. One table of DOS formats serves the lookup by name, the match by
 * media byte and the naming of search results. The search looks for FAT starts near the front of
 * the image and passes each with a FAT length to consider, which appends scored candidates; these
 * are then sorted and stripped of duplicates. The report runs that search over a file descriptor.
 */
#include "platform/host/geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/fatfmt.h"

namespace hostgeom {

namespace {

// Reserved sectors, FAT count and hidden sectors have no field here, as fromNamed gives all rows
// the same: 1, 2 and the Layout default of 0.
struct Named {
    const char* name;
    uint16_t bps;
    uint8_t spc;
    uint16_t root;
    uint32_t sectors;
    uint16_t fatsz;
    uint8_t media;
};

// The DOS formats: 5.25" single and double sided, 8 and 9 sectors a track;
// 3.5" 720K, 1.44M and 2.88M; the 5.25" high density 1.2M; and the 1.2M
// format of 1024-byte sectors (named only, never taken from a media byte).
constexpr Named kFormats[] = {
    {"160K", 512, 1, 64, 320, 1, 0xFE},    {"180K", 512, 1, 64, 360, 2, 0xFC},
    {"320K", 512, 2, 112, 640, 1, 0xFF},   {"360K", 512, 2, 112, 720, 2, 0xFD},
    {"720K", 512, 2, 112, 1440, 3, 0xF9},  {"1200K", 512, 1, 224, 2400, 7, 0xF9},
    {"1440K", 512, 1, 224, 2880, 9, 0xF0}, {"2880K", 512, 2, 240, 5760, 9, 0xF0},
    {"1232K", 1024, 1, 192, 1232, 2, 0xFE},
};

// The name pointer leads to a string literal in kFormats, so copies of the Layout may keep it for
// the whole run.
Layout fromNamed(const Named& n) {
    Layout s;
    s.bytesPerSector = n.bps;
    s.sectorsPerCluster = n.spc;
    s.reservedSectors = 1;
    s.fatCount = 2;
    s.rootEntries = n.root;
    s.totalSectors = n.sectors;
    s.sectorsPerFat = n.fatsz;
    s.media = n.media;
    s.name = n.name;
    return s;
}

// Zero is no media byte, which lets Layout use 0 for "none given".
bool isMediaByte(uint8_t b) { return b == 0xF0 || b >= 0xF8; }

// A FAT's first bytes: the media byte, then 0xFF (entry 1 and the rest of
// entry 0).
bool fatStartsHere(const uint8_t* s) { return isMediaByte(s[0]) && s[1] == 0xFF && s[2] == 0xFF; }

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

bool number(const std::string& s, uint64_t limit, uint64_t& v, bool hex = false) {
    // Ten characters fit 64 bits without an overflow check: at most 9999999999 in decimal, 40 bits
    // in hex. The range is then tested once, at the end. v is overwritten even when the result is
    // false.
    if (s.empty() || s.size() > 10) return false;
    v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    }
    return v <= limit;
}

}  // namespace

bool namedFormat(const std::string& name, Layout& out) {
    std::string n = name;
    for (char& c : n) c = static_cast<char>(c == 'k' ? 'K' : c);
    for (const Named& f : kFormats) {
        if (n == f.name) {
            out = fromNamed(f);
            return true;
        }
    }
    return false;
}

// Tries a format name first, then fields laid over the Layout defaults, in any order; a repeated
// field takes its last value. The work is done in s, so out is untouched whenever the result is
// false.
bool parseLayout(const std::string& text, Layout& out, std::string& error) {
    if (namedFormat(text, out)) return true;
    Layout s;
    bool haveSectors = false, haveFat = false;
    size_t pos = 0;
    // With <= an empty text or a trailing comma still yields one empty item, which has no '=' and
    // is refused. After the last item pos is size + 1 and the loop ends.
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        uint64_t v = 0;
        auto bad = [&](const std::string& why) {
            error = "--geometry: '" + item + "' " + why;
            return false;
        };
        if (eq == std::string::npos) return bad("is neither a format (160K ... 2880K, 1232K) nor a field=value");
        if (key == "media") {
            // The one field in hex, so it is handled before the decimal check, where F8 would
            // fail.
            if (!number(value, 0xFF, v, true) || !isMediaByte(static_cast<uint8_t>(v)))
                return bad("is no media byte (F0, F8 ... FF)");
            s.media = static_cast<uint8_t>(v);
            continue;
        }
        if (!number(value, 0xFFFFFFFFu, v)) return bad("wants a decimal number");
        if (key == "bps") {
            if (v != 512 && v != 1024 && v != 2048 && v != 4096) return bad("wants 512, 1024, 2048 or 4096");
            s.bytesPerSector = static_cast<uint16_t>(v);
        } else if (key == "spc") {
            // v & (v - 1) clears the lowest set bit and leaves 0 for a power of two: 8 & 7 is 0, 6
            // & 5 is 4. Zero would pass as well, hence its own test.
            if (v == 0 || v > 128 || (v & (v - 1)) != 0) return bad("wants a power of two up to 128");
            s.sectorsPerCluster = static_cast<uint8_t>(v);
        } else if (key == "res") {
            if (v == 0 || v > 0xFFFF) return bad("wants 1 to 65535");
            s.reservedSectors = static_cast<uint16_t>(v);
        } else if (key == "fats") {
            if (v == 0 || v > 4) return bad("wants 1 to 4");
            s.fatCount = static_cast<uint8_t>(v);
        } else if (key == "root") {
            if (v > 0xFFFF) return bad("wants 0 to 65535");
            s.rootEntries = static_cast<uint16_t>(v);
        } else if (key == "sectors") {
            if (v == 0) return bad("wants a count above 0");
            s.totalSectors = static_cast<uint32_t>(v);
            haveSectors = true;
        } else if (key == "fatsz") {
            if (v == 0 || v > 0xFFFF) return bad("wants 1 to 65535");
            s.sectorsPerFat = static_cast<uint16_t>(v);
            haveFat = true;
        } else if (key == "hidden") {
            s.hiddenSectors = static_cast<uint32_t>(v);
        } else {
            return bad("names no field (bps, spc, res, fats, root, sectors, fatsz, hidden, media)");
        }
    }
    if (!haveSectors || !haveFat) {
        error = "--geometry: '" + text + "' needs sectors=N and fatsz=N (or a format: 160K ... 2880K, 1232K)";
        return false;
    }
    // The fields must make a volume the program can serve.
    uint8_t boot[512];
    // No image is at hand, so 0xF8 takes the place of the FAT's first byte. It reaches only this
    // temporary sector: s.media stays 0 when none was typed.
    bootSectorFor(s, 0xF8, boot);
    fatfmt::Geometry g;
    if (!fatfmt::geometryFromBootSector(boot, sizeof boot, g)) {
        error = "--geometry: '" + text + "' makes no FAT12/FAT16 volume (too few sectors, or a FAT too small)";
        return false;
    }
    out = s;
    return true;
}

std::string layoutText(const Layout& s) {
    std::string t = "bps=" + std::to_string(s.bytesPerSector) + ",spc=" + std::to_string(s.sectorsPerCluster) +
                    ",res=" + std::to_string(s.reservedSectors) + ",fats=" + std::to_string(s.fatCount) +
                    ",root=" + std::to_string(s.rootEntries) + ",sectors=" + std::to_string(s.totalSectors) +
                    ",fatsz=" + std::to_string(s.sectorsPerFat) + ",hidden=" + std::to_string(s.hiddenSectors);
    // A media of 0 has to stay out of the text, as parseLayout refuses it.
    if (s.media) t += ",media=" + hex2(s.media);
    return t;
}

// Size and media byte are both needed, since formats share bytes: F9 is 720K at 737280 bytes but
// 1200K at 1228800. fatStart must hold at least three bytes.
bool mediaByteFloppy(uint64_t volumeBytes, const uint8_t* fatStart, Layout& out) {
    for (const Named& f : kFormats) {
        if (f.bps != 512 || static_cast<uint64_t>(f.sectors) * f.bps != volumeBytes) continue;
        if (fatStart[0] != f.media || fatStart[1] != 0xFF || fatStart[2] != 0xFF) continue;
        out = fromNamed(f);
        return true;
    }
    return false;
}

void bootSectorFor(const Layout& s, uint8_t fatFirstByte, uint8_t out[512]) {
    std::memset(out, 0, 512);
    out[0] = 0xEB;
    out[1] = 0x3C;
    out[2] = 0x90;
    std::memcpy(out + 3, "TORVGEOM", 8);
    fatfmt::put16(out + 11, s.bytesPerSector);
    out[13] = s.sectorsPerCluster;
    fatfmt::put16(out + 14, s.reservedSectors);
    out[16] = s.fatCount;
    fatfmt::put16(out + 17, s.rootEntries);
    // The 16-bit field at 19 holds up to 65535 sectors. A larger count goes to the 32-bit field at
    // 32 and leaves 19 at zero, which sends a reader there: 2880 is stored at 19, 70000 at 32.
    if (s.totalSectors < 0x10000)
        fatfmt::put16(out + 19, static_cast<uint16_t>(s.totalSectors));
    else
        fatfmt::put32(out + 32, s.totalSectors);
    // The layout's own byte wins, then the FAT's first byte if it is a media byte, then 0xF8.
    out[21] = s.media ? s.media : (isMediaByte(fatFirstByte) ? fatFirstByte : 0xF8);
    fatfmt::put16(out + 22, s.sectorsPerFat);
    fatfmt::put32(out + 28, s.hiddenSectors);
    out[510] = 0x55;
    out[511] = 0xAA;
}

// ---- The search ----

namespace {

// The largest choice, 2048 records of 32 bytes, matches the 2048 in consider that bounds how far
// records are counted; a larger one needs both changed.
constexpr uint16_t kRootChoices[] = {16, 32, 64, 112, 128, 192, 224, 240, 256, 512, 1024, 2048};

// A 32-byte record that a directory may hold in use: a name of printable
// bytes (or a deleted mark), attributes DOS sets, a long-name record.
bool validRecord(const uint8_t* r) {
    if (r[0] == 0 || r[0] == 0xE5) return false;
    // The low six bits are the record's order number, and 0x40 marks the last one: 0x43 is number
    // 3. Twenty records of 13 characters cover the longest name, 255.
    if (fatfmt::isLongNameRecord(r)) return (r[0] & 0x3F) >= 1 && (r[0] & 0x3F) <= 20 && r[12] == 0;
    if (r[11] & 0xC0) return false;
    for (int i = 0; i < 11; ++i) {
        const uint8_t c = r[i];
        // A leading 0x05 stands for a real 0xE5, which would read as a deleted mark.
        if (c < 0x20 && !(i == 0 && c == 0x05)) return false;
        // c is at least 0x20 here, so strchr cannot match the terminating zero. The dot is not in
        // the set, so "." and ".." records pass.
        if (c == 0x7F || (c < 0x80 && std::strchr("\"*+,/:;<=>?[\\]|", c))) return false;
    }
    return r[0] != ' ';
}

struct Image {
    uint64_t bytes;
    ReadBytes read;
    void* context;
    std::vector<uint8_t> head;  // the first bytes, read once
    // The result points into head or into scratch, so it holds until the next call with the same
    // scratch. Null means the range passes the image's end or the read failed.
    const uint8_t* sector(uint64_t pos, size_t n, std::vector<uint8_t>& scratch) const {
        if (pos + n <= head.size()) return head.data() + pos;
        scratch.resize(n);
        if (pos > bytes || n > bytes - pos || !read(context, pos, n, scratch.data())) return nullptr;
        return scratch.data();
    }
};

// Appends a candidate for each root size and cluster size that a FAT of fatSize sectors at
// fatStart can serve. A poor fit is appended too, with a low or negative score that findGeometry
// filters out.
void consider(const Image& im, uint16_t bps, uint32_t fatStart, uint32_t fatSize, int copies,
              std::vector<Candidate>& out) {
    std::vector<uint8_t> scratch, fatScratch;
    const uint64_t total64 = im.bytes / bps;
    const uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(total64, 0xFFFFFFFFu));
    const uint8_t* fat = im.sector(static_cast<uint64_t>(fatStart) * bps, bps, fatScratch);
    if (!fat) return;
    const std::vector<uint8_t> fatFirst(fat, fat + bps);
    const uint32_t rootStart = fatStart + static_cast<uint32_t>(copies) * fatSize;
    // The root's records in use, counted up to the largest root tried.
    std::vector<int> validBySector;
    for (uint32_t k = 0; k < 2048u * 32 / bps; ++k) {
        const uint8_t* s = im.sector(static_cast<uint64_t>(rootStart + k) * bps, bps, scratch);
        int n = 0;
        // A sector that cannot be read counts 0 but keeps its place, so the index stays the
        // distance from rootStart.
        if (s)
            for (uint32_t r = 0; r < bps; r += 32) n += validRecord(s + r) ? 1 : 0;
        validBySector.push_back(n);
    }
    for (uint16_t root : kRootChoices) {
        // Rounded up to whole sectors: 224 records are 7168 bytes, or 14 sectors of 512. Behind
        // two FATs of 9 sectors from sector 1, the root starts at 19 and the clusters at 33.
        const uint32_t rootSectors = (static_cast<uint32_t>(root) * 32 + bps - 1) / bps;
        const uint32_t firstData = rootStart + rootSectors;
        if (firstData >= total) continue;
        int rootRecords = 0;
        for (uint32_t k = 0; k < rootSectors && k < validBySector.size(); ++k) rootRecords += validBySector[k];
        // Records in use behind the root end would belong to it.
        const bool spills = rootSectors < validBySector.size() && validBySector[rootSectors] == static_cast<int>(bps / 32);
        for (uint32_t spc = 1; spc <= 128 && spc * bps <= fatfmt::kMaxClusterBytes; spc *= 2) {
            // Cluster numbers start at 2, so the highest is clusters + 1: (2880 - 33) / 1 = 2847
            // clusters are numbered 2 to 2848.
            const uint32_t clusters = (total - firstData) / spc;
            if (clusters == 0 || clusters > 65524) continue;
            const bool fat16 = fatfmt::isFat16(clusters + 1);
            // Entry 1 of a FAT16 ends in byte 3. The first two entries of a FAT12 end in byte 2,
            // so byte 3 says nothing there.
            if (fat16 && fatFirst[3] != 0xFF) continue;
            // If 9 sectors are needed, a FAT of 9 to 20 sectors is accepted.
            const uint32_t needed = (fatfmt::fatBytesNeeded(fatfmt::widthOf16(fat16), clusters + 1) + bps - 1) / bps;
            // The FAT holds every entry; formatters make it longer than
            // needed, at most about twice (its size found before the
            // cluster size was settled).
            if (needed > fatSize || 2 * needed + 2 < fatSize) continue;
            Candidate c;
            c.layout.bytesPerSector = bps;
            c.layout.sectorsPerCluster = static_cast<uint8_t>(spc);
            c.layout.reservedSectors = static_cast<uint16_t>(fatStart);
            c.layout.fatCount = static_cast<uint8_t>(copies);
            c.layout.rootEntries = root;
            c.layout.totalSectors = total;
            c.layout.sectorsPerFat = static_cast<uint16_t>(fatSize);
            c.layout.media = fatFirst[0];
            for (const Named& f : kFormats) {
                Layout n = fromNamed(f);
                if (n.bytesPerSector == bps && n.sectorsPerCluster == spc && n.rootEntries == root &&
                    n.totalSectors == total && n.sectorsPerFat == fatSize && fatStart == 1 && copies == 2)
                    c.layout.name = f.name;
            }
            c.evidence.push_back("FAT " + std::string(copies > 1 ? "copies" : "copy") + " from sector " +
                                 std::to_string(fatStart) + ", " + std::to_string(fatSize) + " sectors each (" +
                                 std::to_string(copies) + "), media byte " + hex2(fatFirst[0]) + ", FAT" +
                                 (fat16 ? "16" : "12") + " of " + std::to_string(clusters) + " clusters");
            c.evidence.push_back("root directory at sector " + std::to_string(rootStart) + ": " +
                                 std::to_string(rootRecords) + " records in use in its " +
                                 std::to_string(root) + " slots");
            // Ten root records, two copies and a format name give 18. A sector full of records
            // right behind the supposed root costs 20, as the root is then likely larger.
            c.score = rootRecords + (copies > 1 ? 5 : 0) + (c.layout.name ? 3 : 0) - (spills ? 20 : 0);
            // Subdirectories of the root: their "." and ".." where the clusters put them.
            int checked = 0;
            // Where a subdirectory lies depends on root size and cluster size together, so each
            // one checked weighs 25 either way, more than the other signs.
            for (uint32_t k = 0; k < rootSectors && checked < 16; ++k) {
                const uint8_t* s = im.sector(static_cast<uint64_t>(rootStart + k) * bps, bps, scratch);
                if (!s) break;
                // Copied because reading a subdirectory below may overwrite scratch while these
                // records are still being walked.
                const std::vector<uint8_t> rootSector(s, s + bps);
                for (uint32_t r = 0; r < bps && checked < 16; r += 32) {
                    const uint8_t* e = rootSector.data() + r;
                    if (!validRecord(e) || fatfmt::isLongNameRecord(e) || (e[11] & 0x18) != 0x10) continue;
                    const fatfmt::Cluster cl = fatfmt::recordCluster(e);
                    if (cl < 2 || cl > clusters + 1 || e[0] == '.') continue;
                    ++checked;
                    // Cluster 2 is the first in the data area. Cluster 5, with one sector per
                    // cluster and data from sector 33, is sector 36, byte 18432.
                    const uint64_t at = (static_cast<uint64_t>(cl - 2) * spc + firstData) * bps;
                    const uint8_t* d = im.sector(at, 64, scratch);
                    const std::string name(reinterpret_cast<const char*>(e), 8);
                    const bool dots = d && std::memcmp(d, ".          ", 11) == 0 && (d[11] & 0x10) &&
                                      fatfmt::recordCluster(d) == cl && std::memcmp(d + 32, "..         ", 11) == 0;
                    if (dots) {
                        c.score += 25;
                        c.evidence.push_back("subdirectory " + name.substr(0, name.find_last_not_of(' ') + 1) +
                                             " at cluster " + std::to_string(cl) + ": its \".\" and \"..\" at sector " +
                                             std::to_string(at / bps));
                    } else {
                        c.score -= 25;
                    }
                }
            }
            out.push_back(std::move(c));
        }
    }
}

}  // namespace

std::vector<Candidate> findGeometry(uint64_t imageBytes, ReadBytes read, void* context) {
    Image im{imageBytes, read, context, {}};
    // 4 MiB is 1024 sectors of 4096 bytes, the most scanned below, so FAT starts and copies are
    // compared without further reads.
    im.head.resize(static_cast<size_t>(std::min<uint64_t>(imageBytes, 4u << 20)));
    if (!im.head.empty() && !read(context, 0, im.head.size(), im.head.data())) im.head.clear();
    std::vector<Candidate> out;
    // Layouts weighed at most: a disk full of sectors that start like a FAT
    // (or a fuzzer's input) ends the search in bounded time.
    int budget = 4096;
    auto weigh = [&](uint16_t bps, uint32_t s1, uint32_t d, int copies) {
        // Once the budget is spent the loops run on but weigh nothing. A start without a copy can
        // use 256, so sixteen of them may exhaust it.
        if (budget-- > 0) consider(im, bps, s1, d, copies, out);
    };
    for (uint16_t bps : {512, 1024, 2048, 4096}) {
        const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(im.head.size() / bps, 1024));
        for (uint32_t s1 = 1; s1 < limit; ++s1) {
            const uint8_t* a = im.head.data() + static_cast<size_t>(s1) * bps;
            if (!fatStartsHere(a)) continue;
            // Copies: the same first sector a FAT's length further on.
            bool any = false;
            // 256 sectors of 512 bytes hold the 65536 two-byte entries of the largest FAT16. Every
            // distance that matches is weighed, not just the first.
            for (uint32_t d = 1; d <= 256 && s1 + d < limit; ++d) {
                const uint8_t* b = im.head.data() + static_cast<size_t>(s1 + d) * bps;
                if (std::memcmp(a, b, bps) != 0) continue;
                int copies = 2;
                // FATs at sectors 1 and 10 give d = 9; if sector 19 differs, as a root does, the
                // count stays at 2.
                while (copies < 4 && s1 + copies * d < limit &&
                       std::memcmp(a, im.head.data() + static_cast<size_t>(s1 + copies * d) * bps, bps) == 0)
                    ++copies;
                weigh(bps, s1, d, copies);
                any = true;
            }
            // One FAT: its length from where the root may start.
            if (!any)
                for (uint32_t d = 1; d <= 256 && s1 + d < limit; ++d) weigh(bps, s1, d, 1);
        }
    }
    // Stable, so equal scores keep the order of the search: smaller sectors first, then earlier
    // FAT starts.
    std::stable_sort(out.begin(), out.end(), [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
    // The same geometry found twice is shown once.
    std::vector<Candidate> unique;
    for (Candidate& c : out) {
        bool seen = false;
        // The list is sorted, so the one kept of equal layouts has the best score.
        for (const Candidate& u : unique) seen = seen || layoutText(u.layout) == layoutText(c.layout);
        // A lone FAT with an empty root and no format name scores 0 and is dropped.
        if (!seen && c.score > 0) unique.push_back(std::move(c));
        if (unique.size() == 8) break;
    }
    return unique;
}

int findGeometryReport(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        out = "cannot open " + path + ": " + std::strerror(errno) + "\n";
        if (fd >= 0) ::close(fd);
        return 1;
    }
    uint64_t bytes = static_cast<uint64_t>(st.st_size);
    // st_size gives no size for a block device, so its end is sought. The moved offset does not
    // matter, as pread takes its own position.
    if (S_ISBLK(st.st_mode)) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        bytes = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    // Captures nothing, so it converts to the plain ReadBytes pointer; the descriptor travels
    // through context.
    auto readAt = [](void* context, uint64_t pos, size_t n, uint8_t* to) {
        const int file = *static_cast<int*>(context);
        while (n > 0) {
            const ssize_t got = ::pread(file, to, n, static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR) continue;
            // Short reads are continued, but the end of the file before n bytes is a failure like
            // an error.
            if (got <= 0) return false;
            to += got;
            n -= static_cast<size_t>(got);
            pos += static_cast<uint64_t>(got);
        }
        return true;
    };
    int context = fd;
    const std::vector<Candidate> found = findGeometry(bytes, readAt, &context);
    ::close(fd);
    if (found.empty()) {
        out = path + ": no FAT found (no media byte followed by 0xFF bytes at a sector start)\n";
        return 1;
    }
    out = path + ": " + std::to_string(found.size()) + " candidate geometr" + (found.size() == 1 ? "y" : "ies") +
          ", best first\n";
    int n = 0;
    for (const Candidate& c : found) {
        out += std::to_string(++n) + ". --geometry " + layoutText(c.layout);
        if (c.layout.name) out += "   (the " + std::string(c.layout.name) + " format)";
        out += "\n";
        for (const std::string& e : c.evidence) out += "   " + e + "\n";
    }
    return 0;
}

}  // namespace hostgeom

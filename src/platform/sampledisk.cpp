/*
 * Builds a FAT12 floppy image in a zero-filled buffer and returns its bytes. build() writes the
 * boot sector, then lays out files and directories: data goes to clusters taken in ascending
 * order, and 32-byte records go into directories that point straight into the same buffer. The
 * chains live in a separate table of 16-bit entries until writeFat() packs them into both FAT
 * copies, so that call has to follow the last change to a chain. The content comes from fixed
 * texts, seeds and stamps, and the order of the calls decides which clusters a file gets.
 */
#include "platform/sampledisk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "format/fatfmt.h"
#include "platform/cp932.h"

namespace sampledisk {
namespace {

using fatfmt::put16;
using fatfmt::put32;

constexpr uint32_t kSector = 512;
constexpr uint16_t kRootEntries = 224;
constexpr uint16_t kFatSectors = 9;
constexpr uint32_t kFirstFat = 1;
constexpr uint32_t kFirstDir = kFirstFat + 2 * kFatSectors;               // 19
constexpr uint32_t kFirstData = kFirstDir + kRootEntries * 32 / kSector;  // 33
// Cluster numbers start at 2, so the 2847 data sectors (2880 - 33) end at cluster 2848. That is
// below 4085 clusters, the count from which a volume is no longer FAT12.
constexpr fatfmt::Cluster kHighestCluster = (2880 - kFirstData) + 1;      // 2848

// Every record gets this time stamp: 1996-04-01 12:00:00.
constexpr uint16_t kDate = ((1996 - 1980) << 9) | (4 << 5) | 1;
// The hour sits in bits 11 to 15, giving 0x6000; minutes and two-second units stay 0.
constexpr uint16_t kTime = 12 << 11;


// 11 name bytes: "NAME    EXT" from "NAME.EXT" in code page 932.
std::string shortName(std::string_view cp932Name) {
    std::string out(11, ' ');
    // A byte search is enough: the trail byte of a double-byte character is 0x40 or above, so it
    // can't be taken for the dot (0x2E).
    size_t dot = cp932Name.find('.');
    std::string_view base = cp932Name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : cp932Name.substr(dot + 1);
    // Replaces as many blanks as it writes, so the result stays 11 bytes as long as the base has
    // at most 8 bytes and the extension at most 3. The limits count bytes: 日本語 takes 6 of the 8.
    out.replace(0, base.size(), base);
    out.replace(8, ext.size(), ext);
    return out;
}

class Builder {
public:
    Builder() : image_(kBytes, 0), fat_(kHighestCluster + 1, 0) {
        // Entries 0 and 1 belong to no cluster. The low byte of entry 0 repeats the media byte
        // 0xF0 of the boot sector.
        fat_[0] = 0xFF0;
        fat_[1] = 0xFFF;
    }

    std::vector<uint8_t> image_;
    std::vector<uint16_t> fat_;  // the entries, as a 12-bit FAT holds them
    // Only moves forward, so clusters come out in ascending order and later calls continue behind
    // earlier ones.
    fatfmt::Cluster cursor_ = 2;

    // Data starts with cluster 2, which is sector 33, byte 16896 of the image. n must be 2 or
    // more.
    uint8_t* cluster(fatfmt::Cluster n) { return image_.data() + (kFirstData + (n - 2u)) * kSector; }

    // Takes n clusters from the next free ones, in order, and chains them.
    std::vector<fatfmt::Cluster> allocate(uint32_t n) {
        std::vector<fatfmt::Cluster> chain;
        while (chain.size() < n) {
            while (fat_[cursor_] != 0) ++cursor_;
            chain.push_back(cursor_);
            // Without this mark the search would stop at the same cluster again on the next round.
            fat_[cursor_] = 0xFFF;  // taken; linked below
        }
        link(chain);
        return chain;
    }
    void link(const std::vector<fatfmt::Cluster>& chain) {
        // A chain 5, 6, 9 stores 6 in entry 5, 9 in entry 6 and the end mark 0xFFF in entry 9. Old
        // values are overwritten, so chains that were linked separately can be joined by linking
        // them again as one.
        for (size_t i = 0; i < chain.size(); ++i) fat_[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : 0xFFF;
    }
    // The chain must be no longer than the data needs, or the subtraction below wraps. 700 bytes
    // in two clusters are copied as 512 and 188; the rest of the last cluster keeps its zeros.
    void fill(const std::vector<fatfmt::Cluster>& chain, const std::string& data) {
        for (size_t i = 0; i < chain.size(); ++i) {
            size_t at = i * kSector;
            size_t n = std::min<size_t>(kSector, data.size() - at);
            std::memcpy(cluster(chain[i]), data.data() + at, n);
        }
    }
    // Rounds up: 700 bytes need 2 clusters, 512 need 1, and 0 need none.
    static uint32_t clustersFor(size_t bytes) { return static_cast<uint32_t>((bytes + kSector - 1) / kSector); }

    void writeFat() {
        for (int copy = 0; copy < 2; ++copy) {
            uint8_t* f = image_.data() + (kFirstFat + copy * kFatSectors) * kSector;
            const size_t size = static_cast<size_t>(kFatSectors) * kSector;
            // Two 12-bit entries share three bytes, so the 2849 entries take 4274 of the 4608
            // bytes of a copy.
            for (uint32_t n = 0; n <= kHighestCluster; ++n) fatfmt::setFatEntry(f, size, fatfmt::FatWidth::fat12, n, fat_[n]);
        }
    }
};

// A directory being filled: the root's 224 records, or a subdirectory's cluster.
struct Dir {
    // Points into the Builder's image and owns nothing; it stays valid because the image is never
    // resized.
    uint8_t* records;
    size_t capacity;
    size_t used = 0;

    uint8_t* add() { return used < capacity ? records + 32 * used++ : nullptr; }

    void entry(const std::string& name11, uint8_t attributes, fatfmt::Cluster firstCluster, uint32_t size) {
        uint8_t* r = add();
        // A full directory drops the record without a report.
        if (!r) return;
        std::memcpy(r, name11.data(), 11);
        r[0] = fatfmt::storedFirstByte(r[0]);  // a name that begins with 0xE5
        r[11] = attributes;
        put16(r + 14, kTime);
        put16(r + 16, kDate);
        put16(r + 18, kDate);
        put16(r + 22, kTime);
        put16(r + 24, kDate);
        fatfmt::setRecordCluster(r, firstCluster);
        put32(r + 28, size);
    }

    // The long-name records of utf8Name for the short name that follows them.
    void longName(const std::string& utf8Name, const std::string& name11) {
        std::u16string units;
        size_t pos = 0;
        while (pos < utf8Name.size()) {
            long c = cp932::decodeUtf8(utf8Name, pos);
            if (c < 0) break;
            units.push_back(static_cast<char16_t>(c));  // the sample's names stay in the BMP
        }
        // Counted before the padding: 26 units make 2 records, 27 make 3. A name that fills its
        // last record exactly, as the 26 units of "Long file name example.txt" do, gets neither
        // terminator nor 0xFFFF filler.
        size_t count = (units.size() + 12) / 13;
        if (units.size() % 13 != 0) units.push_back(0);
        while (units.size() % 13 != 0) units.push_back(0xFFFF);
        uint8_t sum = fatfmt::shortNameChecksum(reinterpret_cast<const uint8_t*>(name11.data()));
        // The last part is stored first, so part 1 lies directly before the short record. Two
        // parts are numbered 0x42 and 0x01, where 0x40 marks the end of the name.
        for (size_t k = count; k >= 1; --k) {
            uint8_t* r = add();
            if (!r) return;
            r[0] = static_cast<uint8_t>(k | (k == count ? 0x40 : 0));
            // Read-only, hidden, system and volume label together: a combination that software
            // without long-name support passes over.
            r[11] = 0x0F;
            // Ties the part to its short name, so name11 must be the same 11 bytes as in the
            // entry() call that follows directly.
            r[13] = sum;
            for (int i = 0; i < 13; ++i) fatfmt::setLongNameUnit(r, i, units[(k - 1) * 13 + i]);
        }
    }
};

std::string crlf(std::string_view utf8Lines) {
    std::string out;
    for (char c : utf8Lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return cp932::fromUtf8(out);
}

// Binary content: the C library's rand() recurrence from a seed.
std::string lcgBytes(uint32_t seed, size_t n) {
    std::string out(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        out[i] = static_cast<char>((x >> 16) & 0xFF);
    }
    return out;
}

// Text records that name their own offset, so a cluster tells where it belongs.
std::string records(const char* tag, size_t n) {
    std::string out;
    for (size_t i = 0; out.size() < n; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%s RECORD %06zu OFFSET %08zX\r\n", tag, i, out.size());
        out += line;
    }
    // Cuts the last record to reach exactly n bytes: with the tag HIDDEN a record has 38 bytes, so
    // 700 bytes are 18 records and 16 bytes of the next.
    out.resize(n);
    return out;
}

// The file list and sector numbers are kept in step with build() by hand. This is also the first
// file allocated, so a text that needs another cluster moves everything behind it.
const char kReadme[] =
    "torv のサンプルディスク\n"
    "=======================\n"
    "\n"
    "このディスクは torv がメモリー上に作った 1.44MB の FAT12 フロッピーです。\n"
    "書き換えても、プログラムを終了すると元に戻ります。\n"
    "\n"
    "This is torv's built-in sample disk: a 1.44 MB FAT12 floppy made in memory.\n"
    "Change anything you like; the changes are gone when the program ends.\n"
    "To keep a copy to experiment on, start torv with --sample FILE.\n"
    "\n"
    "What is on it:\n"
    "  README.TXT     this text (three clusters)\n"
    "  Long file name example.txt   a long file name (short name LONGFI~1.TXT)\n"
    "  日本語.TXT     a Shift-JIS short name\n"
    "  READONLY.TXT   a read-only file\n"
    "  HIDDEN.SYS     a hidden system file\n"
    "  FRAGMENT.BIN   a file in three pieces\n"
    "  SPACER.BIN     the file between two of those pieces\n"
    "  OLDNOTE.TXT    deleted; its record and data are still there to undelete\n"
    "  DOCS\\          a directory with MANUAL.TXT, a long name and IMAGES\\\n"
    "  文書\\          a directory with a Shift-JIS name, holding メモ.TXT\n"
    "\n"
    "Keys in the main menu: Up and Down choose, Enter opens, F1 changes the drive,\n"
    "F10 or Esc quits, F11 views a text file, F12 shows the help.\n"
    "\n"
    "ディスクを編集するときは、まずコピーで試してください。\n"
    "壊れたディスクを直す前には、必ずイメージを保存しておきましょう。\n"
    "\n"
    "Sectors of this disk: 0 boot sector, 1-9 FAT 1, 10-18 FAT 2,\n"
    "19-32 root directory, 33-2879 data (clusters 2-2848).\n";

}  // namespace

std::vector<uint8_t> build() {
    Builder b;
    uint8_t* boot = b.image_.data();
    // The jump skips 0x3C bytes after its own first two and lands at offset 62, where the boot
    // code is copied.
    static const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    std::memcpy(boot, jump, 3);
    std::memcpy(boot + 3, "TORV1.0 ", 8);
    put16(boot + 11, kSector);
    boot[13] = 1;                  // sectors per cluster
    put16(boot + 14, kFirstFat);   // reserved sectors
    boot[16] = 2;                  // FAT copies
    put16(boot + 17, kRootEntries);
    put16(boot + 19, 2880);        // total sectors
    boot[21] = 0xF0;               // media
    put16(boot + 22, kFatSectors);
    put16(boot + 24, 18);          // sectors per track
    put16(boot + 26, 2);           // heads
    boot[36] = 0x00;               // drive number
    boot[38] = 0x29;               // extended boot signature
    put32(boot + 39, 0x19960401);  // volume serial number
    std::memcpy(boot + 43, "TORV SAMPLE", 11);
    std::memcpy(boot + 54, "FAT12   ", 8);
    // Not a system disk: the boot code waits for a key and reboots.
    static const uint8_t code[] = {0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19};  // xor ax,ax; int 16h; int 19h
    std::memcpy(boot + 62, code, sizeof code);
    boot[510] = 0x55;
    boot[511] = 0xAA;

    Dir root{b.image_.data() + kFirstDir * kSector, kRootEntries};
    root.entry("TORV SAMPLE", 0x08, 0, 0);

    auto file = [&](Dir& dir, const std::string& name11, uint8_t attributes, const std::string& data) {
        std::vector<fatfmt::Cluster> chain = b.allocate(Builder::clustersFor(data.size()));
        b.fill(chain, data);
        // An empty file has no chain, and its record says cluster 0.
        dir.entry(name11, attributes, chain.empty() ? 0 : chain[0], static_cast<uint32_t>(data.size()));
        return chain;
    };
    // A subdirectory of one cluster with its "." and ".." records.
    auto directory = [&](Dir& parent, fatfmt::Cluster parentCluster, const std::string& name11) {
        std::vector<fatfmt::Cluster> chain = b.allocate(1);
        parent.entry(name11, 0x10, chain[0], 0);
        Dir d{b.cluster(chain[0]), kSector / 32};
        d.entry(".          ", 0x10, chain[0], 0);
        // A parent that is the root is written as cluster 0, which is why DOCS passes 0 and IMAGES
        // passes docsCluster.
        d.entry("..         ", 0x10, parentCluster, 0);
        return std::make_pair(d, chain[0]);
    };

    std::string readme = crlf(kReadme);
    file(root, "README  TXT", 0x20, readme);

    const std::string longName = "Long file name example.txt";
    root.longName(longName, "LONGFI~1TXT");
    file(root, "LONGFI~1TXT", 0x20,
         crlf("This file has a long name: \"Long file name example.txt\".\n"
              "Its short name, for DOS, is LONGFI~1.TXT.\n"));

    file(root, shortName(cp932::fromUtf8("日本語.TXT")), 0x20,
         crlf("日本語のファイル名 (Shift-JIS の 8.3 形式) を持つファイルです。\n"));
    file(root, "READONLYTXT", 0x21, crlf("This file is read-only (attribute 21h).\n"));
    // 0x26 is hidden (0x02), system (0x04) and archive (0x20).
    file(root, "HIDDEN  SYS", 0x26, records("HIDDEN", 700));

    // DOCS with a file, a long name and a subdirectory IMAGES.
    auto [docs, docsCluster] = directory(root, 0, "DOCS       ");
    file(docs, "MANUAL  TXT", 0x20, records("MANUAL", 1500));
    docs.longName("Release notes for torv.txt", "RELEAS~1TXT");
    file(docs, "RELEAS~1TXT", 0x20, crlf("Release notes: nothing to report yet.\n"));
    auto [images, imagesCluster] = directory(docs, docsCluster, "IMAGES     ");
    (void)imagesCluster;
    file(images, "PIXEL   BIN", 0x20, lcgBytes(1996, 2000));

    // A directory with a Shift-JIS name.
    auto [memo, memoCluster] = directory(root, 0, shortName(cp932::fromUtf8("文書")));
    (void)memoCluster;
    file(memo, shortName(cp932::fromUtf8("メモ.TXT")), 0x20, crlf("メモ: 会議は月曜日の十時から。\n"));

    // FRAGMENT.BIN in three pieces: the deleted OLDNOTE.TXT and SPACER.BIN
    // sit between them.
    std::string frag = records("FRAGMENT", 7 * kSector - 100);
    // The 3484 bytes of the file need 7 clusters, taken as 2 + 3 + 2. The allocations between
    // these calls make the gaps, so their order is the layout.
    std::vector<fatfmt::Cluster> piece1 = b.allocate(2);
    std::string note = crlf("An old note that was deleted. Undelete it: its data is still here.\n");
    std::string noteFull = note;
    std::vector<fatfmt::Cluster> noteChain = b.allocate(Builder::clustersFor(noteFull.size() + 600));
    // The note's 68 bytes plus 600 round up to 2 clusters; 956 bytes of records fill them to 1024.
    std::string noteData = note + records("OLDNOTE", noteChain.size() * kSector - note.size());
    b.fill(noteChain, noteData);
    std::vector<fatfmt::Cluster> piece2 = b.allocate(3);
    std::string spacer = lcgBytes(7, 900);
    std::vector<fatfmt::Cluster> spacerChain = b.allocate(Builder::clustersFor(spacer.size()));
    b.fill(spacerChain, spacer);
    std::vector<fatfmt::Cluster> piece3 = b.allocate(2);
    std::vector<fatfmt::Cluster> fragChain = piece1;
    fragChain.insert(fragChain.end(), piece2.begin(), piece2.end());
    fragChain.insert(fragChain.end(), piece3.begin(), piece3.end());
    // Each piece still ends in its own 0xFFF. Linking the joined list replaces the inner end
    // marks; without it a reader would stop after the first two clusters.
    b.link(fragChain);
    b.fill(fragChain, frag);
    root.entry("FRAGMENTBIN", 0x20, fragChain[0], static_cast<uint32_t>(frag.size()));
    root.entry("SPACER  BIN", 0x20, spacerChain[0], static_cast<uint32_t>(spacer.size()));
    // Deleted: the record keeps its size and first cluster, the FAT entries are free.
    root.entry("OLDNOTE TXT", 0x20, noteChain[0], static_cast<uint32_t>(noteData.size()));
    // Overwrites the first letter of the name in the record just added, so no other root entry may
    // come between.
    root.records[32 * (root.used - 1)] = 0xE5;
    // The two clusters are adjacent, so the first cluster and the size kept in the record are
    // enough to find the data again.
    for (fatfmt::Cluster c : noteChain) b.fat_[c] = 0;

    b.writeFat();
    return b.image_;
}

}  // namespace sampledisk

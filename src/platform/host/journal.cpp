/*
 * Keeps an undo journal for an image: the bytes a write replaces go to the journal and are made
 * stable before the new bytes reach the device. Between begin and end, write compares new bytes
 * with current ones, journalRun records each changed run and holds its new bytes, and step syncs
 * the journal, then applies what is held. On failure abandon drops what is held and cuts the
 * operation's records off. Until a step, a reader of the device needs patch to see held bytes.
 * open uses load to check an existing file before it appends.
 */
#include "platform/host/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace hostjournal {

// ---- Checks -------------------------------------------------------------

namespace {

// CRC-32C (Castagnoli), reflected: the processor's instruction where there
// is one, else eight tables.
constexpr uint32_t kCrcPolynomial = 0x82F63B78u;

// t[0] is the plain byte table; t[s][i] is the register left by byte i followed by s zero bytes.
// That lets crcTable look up eight bytes independently and XOR the results.
struct CrcTables {
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Each table is the one before it moved on by one zero byte. t[0] has to be complete
        // first, since any of its entries may be looked up here, and s has to rise because t[s] is
        // built from t[s - 1].
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};
const CrcTables& crcTables() {
    static const CrcTables tables;
    return tables;
}

// Takes the lowest byte first whatever the host's byte order, so the hashes stored in a journal
// come out the same on every machine.
uint64_t load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Works on the raw register; crc32 and crc32Tables do the inversion before and after it.
uint32_t crcTable(const uint8_t* p, size_t n, uint32_t c) {
    const CrcTables& T = crcTables();
    while (n >= 8) {
        // The register is mixed into the first four bytes. p[0] still has seven bytes behind it in
        // its group of eight and so takes t[7], while p[7] has none and takes t[0].
        uint32_t lo = c ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        c = T.t[7][lo & 0xFF] ^ T.t[6][(lo >> 8) & 0xFF] ^ T.t[5][(lo >> 16) & 0xFF] ^ T.t[4][lo >> 24] ^
            T.t[3][p[4]] ^ T.t[2][p[5]] ^ T.t[1][p[6]] ^ T.t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) c = T.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The instruction waits for the one before it on the same register; three
// lanes of kLane bytes each run side by side and are joined: the register
// after A B C is shift(a, 2 kLane) ^ shift(b, kLane) ^ c, where a is A's
// register from the one before and b and c are B's and C's from zero
// (the register's update is linear), shift(r, n) being the register r
// followed by n zero bytes.
constexpr size_t kLane = 256;

// A register is the XOR of its single bits, and its shift is the XOR of their shifts. So the
// constructor runs kLane zero bytes through the 32 one-bit registers and builds four byte tables
// from them, which makes a shift four lookups.
struct LaneShift {
    uint32_t t[4][256];  // shift(byte << 8k, kLane), for each byte of the register
    LaneShift() {
        uint32_t bit[32];
        for (int i = 0; i < 32; ++i) {
            uint32_t c = 1u << i;
            for (size_t k = 0; k < kLane; ++k) c = crcTables().t[0][c & 0xFF] ^ (c >> 8);
            bit[i] = c;
        }
        for (int k = 0; k < 4; ++k)
            for (uint32_t b = 0; b < 256; ++b) {
                // For k = 1 and b = 5 the register bits are 8 and 10, so the entry is bit[8] ^
                // bit[10].
                uint32_t v = 0;
                for (int i = 0; i < 8; ++i)
                    if (b & (1u << i)) v ^= bit[8 * k + i];
                t[k][b] = v;
            }
    }
    uint32_t operator()(uint32_t c) const {
        return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
    }
};
const LaneShift& laneShift() {
    static const LaneShift shift;
    return shift;
}

// The attribute allows SSE4.2 in this function alone, and on a processor without it the
// instruction faults, so crc32 asks haveCrcInstruction first. With n = 1003 one round of lanes
// takes 768 bytes, 29 steps of eight take 232, and the last three bytes go singly.
__attribute__((target("sse4.2"))) uint32_t crcHardware(const uint8_t* p, size_t n, uint32_t c) {
    uint64_t c64 = c;
    if (n >= 3 * kLane) {
        const LaneShift& shift = laneShift();
        while (n >= 3 * kLane) {
            // The second and third lanes start from zero; the first carries the register from what
            // came before, and the join below puts the three in order.
            uint64_t b64 = 0, d64 = 0;
            for (size_t i = 0; i < kLane; i += 8) {
                uint64_t u, v, w;
                // p may have any alignment, hence memcpy instead of a cast pointer.
                std::memcpy(&u, p + i, 8);
                std::memcpy(&v, p + kLane + i, 8);
                std::memcpy(&w, p + 2 * kLane + i, 8);
                c64 = __builtin_ia32_crc32di(c64, u);
                b64 = __builtin_ia32_crc32di(b64, v);
                d64 = __builtin_ia32_crc32di(d64, w);
            }
            // The nesting shifts the first lane twice and the second once, so a single table for
            // kLane covers both distances.
            c64 = shift(shift(static_cast<uint32_t>(c64)) ^ static_cast<uint32_t>(b64)) ^ static_cast<uint32_t>(d64);
            p += 3 * kLane;
            n -= 3 * kLane;
        }
    }
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        c64 = __builtin_ia32_crc32di(c64, v);
        p += 8;
        n -= 8;
    }
    c = static_cast<uint32_t>(c64);
    while (n--) c = __builtin_ia32_crc32qi(c, *p++);
    return c;
}
// The processor is asked once; later calls return the stored answer.
bool haveCrcInstruction() {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#else
// crc32 names this function on every platform, so it must exist here too; with haveCrcInstruction
// false crc32 goes to the tables directly.
uint32_t crcHardware(const uint8_t* p, size_t n, uint32_t c) { return crcTable(p, n, c); }
bool haveCrcInstruction() { return false; }
#endif

}  // namespace

// Because the register is inverted on the way in and out, one call's result can be the next call's
// crc. readRecord chains header and payload this way and gets the value appendRecord makes over
// both in one go. With n = 0 crc comes back unchanged.
uint32_t crc32(const void* bytes, size_t n, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    return ~(haveCrcInstruction() ? crcHardware(p, n, ~crc) : crcTable(p, n, ~crc));
}

// Gives the same value as crc32 for the same input, but goes through the tables even where the
// instruction exists.
uint32_t crc32Tables(const void* bytes, size_t n, uint32_t crc) {
    return ~crcTable(static_cast<const uint8_t*>(bytes), n, ~crc);
}

// Takes whole eight-byte words, so bytes past the last multiple of eight do not enter the hash.
// load accepts only sector sizes that are multiples of eight, which leaves no such rest.
uint64_t sectorHash(const uint8_t* bytes, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i + 8 <= n; i += 8) h = (h ^ load64(bytes + i)) * 0x100000001B3ull;
    // A multiply carries differences upward only; the fold brings the high half back into the low
    // bits.
    return h ^ (h >> 32);
}

// Has to match sectorHash bit for bit, and out needs room for count values. With count = 10 two
// groups of four go through the first loop, then sectors 8 and 9 go one at a time.
void sectorHashes(const uint8_t* bytes, uint32_t count, size_t n, uint64_t* out) {
    // Each step waits for the multiply before it; four sectors' hashes
    // made side by side keep the multiplier busy.
    constexpr uint64_t kBasis = 0xCBF29CE484222325ull, kPrime = 0x100000001B3ull;
    uint32_t s = 0;
    for (; s + 4 <= count; s += 4) {
        const uint8_t* p = bytes + s * n;
        uint64_t h0 = kBasis, h1 = kBasis, h2 = kBasis, h3 = kBasis;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            h0 = (h0 ^ load64(p + i)) * kPrime;
            h1 = (h1 ^ load64(p + n + i)) * kPrime;
            h2 = (h2 ^ load64(p + 2 * n + i)) * kPrime;
            h3 = (h3 ^ load64(p + 3 * n + i)) * kPrime;
        }
        out[s] = h0 ^ (h0 >> 32);
        out[s + 1] = h1 ^ (h1 >> 32);
        out[s + 2] = h2 ^ (h2 >> 32);
        out[s + 3] = h3 ^ (h3 >> 32);
    }
    for (; s < count; ++s) out[s] = sectorHash(bytes + s * n, n);
}

// Adds up the runs, so a sector written twice in the operation counts twice.
uint32_t OperationRecord::sectorsWritten() const {
    uint32_t n = 0;
    for (const WriteRecord& w : writes) n += w.count;
    return n;
}

// ---- Settings -----------------------------------------------------------

namespace {
constexpr size_t kStepBytes = 32u << 20;
// These three serve all journals in the process and have no lock around them.
Settings g_settings;
std::vector<std::string>* g_trace = nullptr;
size_t g_stepBytes = kStepBytes;

void trace(const std::string& event) {
    if (g_trace) g_trace->push_back(event);
}
}  // namespace

void configure(const Settings& s) { g_settings = s; }
const Settings& settings() { return g_settings; }
// The vector stays the caller's and must live until another pointer, or nullptr, is set.
void setTrace(std::vector<std::string>* t) { g_trace = t; }
// At 1, a write that changes anything is applied before write returns; a larger value lets an
// operation gather more between two syncs. Zero is taken as 1.
void setStepBytes(size_t bytes) { g_stepBytes = bytes ? bytes : 1; }
void resetState() {
    g_settings = Settings{};
    g_trace = nullptr;
    g_stepBytes = kStepBytes;
}

// Here -1 means no limit and an empty killAt means no kill. The limit must be a whole decimal
// number from zero up: "4096" is taken, while "4096x" and "-5" leave it off.
void readFaultSwitches(Settings& s) {
    s.fullAfter = -1;
    if (const char* v = std::getenv("TORV_JOURNAL_FULL_AFTER"); v && *v) {
        char* end = nullptr;
        long long n = std::strtoll(v, &end, 10);
        if (end && *end == 0 && n >= 0) s.fullAfter = n;
    }
    const char* k = std::getenv("TORV_JOURNAL_KILL_AT");
    s.killAt = k ? k : "";
}

namespace {

// Makes every folder on the way down. For "/a/b" the parts are "", "/a" and "/a/b"; the empty one
// in front of the leading slash is skipped.
bool makeDirs(const std::string& dir, std::string* error) {
    std::string part;
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        part = dir.substr(0, slash);
        pos = slash + 1;
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = "cannot make the journal folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    // mkdir answers EEXIST for a plain file of that name too, so stat has the last word.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = "the journal folder " + dir + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace

// The configured folder wins, then XDG_STATE_HOME if it is an absolute path, then HOME. An empty
// result means failure, with the reason in error. Without create the path is only worked out, and
// the disk is not looked at.
std::string directory(bool create, std::string* error) {
    std::string dir = g_settings.directory;
    if (dir.empty()) {
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state && state[0] == '/') {
            dir = std::string(state) + "/torv/journal";
        } else {
            const char* home = std::getenv("HOME");
            if (!home || !*home) {
                if (error) *error = "no folder for the journal (neither XDG_STATE_HOME nor HOME is set)";
                return "";
            }
            dir = std::string(home) + "/.local/state/torv/journal";
        }
    }
    if (create && !makeDirs(dir, error)) return "";
    return dir;
}

// "/img/my_disk.bin" becomes "img_my%5fdisk.bin": '_' itself is escaped, so a bare '_' can only
// stand for '/'. The offset is part of the name, which gives two offsets in one image a journal
// each.
std::string fileName(const std::string& realPath, uint64_t offset) {
    static const char* hex = "0123456789abcdef";
    std::string escaped;
    for (size_t i = realPath[0] == '/' ? 1 : 0; i < realPath.size(); ++i) {
        auto c = static_cast<unsigned char>(realPath[i]);
        if (std::isalnum(c) || c == '.' || c == '-') {
            escaped += static_cast<char>(c);
        } else if (c == '/') {
            escaped += '_';
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    // The end of a long path is kept, and the name stays within 198 characters with its tail. Two
    // paths that agree in those last 160 characters are told apart by the hash, which is taken
    // over the whole path.
    if (escaped.size() > 160) escaped = escaped.substr(escaped.size() - 160);
    uint32_t h = 2166136261u;
    for (unsigned char c : realPath) h = (h ^ c) * 16777619u;
    char tail[64];
    std::snprintf(tail, sizeof tail, "-%08x@%llu.journal", h, static_cast<unsigned long long>(offset));
    return escaped + tail;
}

// ---- Reading ------------------------------------------------------------

namespace {

// Reads little-endian fields from a byte range it does not own. Once a read runs short, ok stays
// false and that read gives zero, so callers can read all the fields of a record and test ok once
// at the end.
struct Cursor {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint64_t u(int bytes) {
        if (left < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
        p += bytes;
        left -= static_cast<size_t>(bytes);
        return v;
    }
    // A two-byte length, then that many bytes with no terminator, as putText writes them.
    std::string text() {
        size_t n = static_cast<size_t>(u(2));
        if (!ok || left < n) {
            ok = false;
            return "";
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
};

// Lowest byte first, the order Cursor::u expects: put(b, 0x1234, 2) appends 0x34, then 0x12.
void put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putText(std::vector<uint8_t>& b, const std::string& s) {
    // A longer text is cut to 65535 bytes, the most its two-byte length can say.
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    put(b, n, 2);
    b.insert(b.end(), s.begin(), s.begin() + static_cast<long>(n));
}

// Fills the whole range or returns false, also when the file ends early. pread leaves the file
// position alone, so readers and appends do not disturb each other.
bool preadAll(int fd, void* out, size_t n, uint64_t pos) {
    auto* o = static_cast<uint8_t*>(out);
    while (n > 0) {
        ssize_t got = ::pread(fd, o, n, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        o += got;
        n -= static_cast<size_t>(got);
        pos += static_cast<uint64_t>(got);
    }
    return true;
}

// Checked before memory is taken for a payload: the length comes from the file and cannot be
// believed until the checksum has been compared.
constexpr uint32_t kMaxPayload = 0x40000000u;

// One record at pos: false when it is not whole and sound. payload gets its
// payload, type its type.
bool readRecord(int fd, uint64_t pos, uint64_t size, uint8_t& type, std::vector<uint8_t>& payload) {
    // pos must not lie past size, since the subtraction is unsigned. The smallest record is a
    // header and its four checksum bytes.
    if (size - pos < kHeaderBytes + 4) return false;
    uint8_t head[kHeaderBytes];
    if (!preadAll(fd, head, kHeaderBytes, pos)) return false;
    Cursor c{head, kHeaderBytes};
    uint32_t magic = static_cast<uint32_t>(c.u(4));
    type = static_cast<uint8_t>(c.u(1));
    uint32_t zero = static_cast<uint32_t>(c.u(3));
    uint32_t length = static_cast<uint32_t>(c.u(4));
    if (magic != kMagic || zero != 0 || type < kSession || type > kEnd || length > kMaxPayload) return false;
    // Compares the length with what the file still has, so a record cut short fails here before
    // the buffer grows.
    if (size - pos - kHeaderBytes - 4 < length) return false;
    payload.resize(length + 4);
    if (!preadAll(fd, payload.data(), length + 4, pos + kHeaderBytes)) return false;
    // The checksum covers the header as well, so a changed type or length shows up just like a
    // changed payload.
    uint32_t crc = crc32(head, kHeaderBytes);
    crc = crc32(payload.data(), length, crc);
    uint32_t stored = static_cast<uint32_t>(payload[length]) | static_cast<uint32_t>(payload[length + 1]) << 8 |
                      static_cast<uint32_t>(payload[length + 2]) << 16 |
                      static_cast<uint32_t>(payload[length + 3]) << 24;
    payload.resize(length);
    return crc == stored;
}

// True when a sound record starts anywhere after pos (the journal is then
// damaged there rather than cut short at its end).
bool soundRecordAfter(int fd, uint64_t pos, uint64_t size) {
    std::vector<uint8_t> chunk(1 << 20), payload;
    const uint8_t m[4] = {kMagic & 0xFF, (kMagic >> 8) & 0xFF, (kMagic >> 16) & 0xFF, kMagic >> 24};
    for (uint64_t at = pos + 1; at + kHeaderBytes + 4 <= size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
        if (!preadAll(fd, chunk.data(), n, at)) return false;
        for (size_t i = 0; i + 4 <= n; ++i) {
            if (std::memcmp(chunk.data() + i, m, 4) != 0) continue;
            uint8_t type = 0;
            // The magic can also turn up inside the old sector bytes of a record, so a match
            // counts only when the whole record checks out.
            if (readRecord(fd, at + i, size, type, payload)) return true;
        }
        if (n < 4) break;
        // Goes back three bytes, so a magic split between two chunks is found whole in the next
        // one.
        at += n - 3;
    }
    return false;
}

}  // namespace

// Returns false only when the file's size cannot be read. A bad record ends the loop but still
// gives true, so the caller must look at torn and damaged, and may use what lies before validEnd.
bool load(int fd, Contents& out, std::string* error) {
    out = Contents{};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t pos = 0;
    uint32_t bps = 512;
    std::vector<uint8_t> payload;
    // Operation number to index in out.operations; write and end records name their operation by
    // number.
    std::unordered_map<uint64_t, size_t> byNumber;
    uint64_t nextSeq = 1, nextOp = 1;
    while (pos < size) {
        uint8_t type = 0;
        bool sound = readRecord(fd, pos, size, type, payload);
        Cursor c{payload.data(), payload.size()};
        if (sound) {
            if (type == kSession) {
                SessionInfo s;
                s.time = c.u(8);
                s.imageSize = c.u(8);
                s.offset = c.u(8);
                s.sectorSize = static_cast<uint32_t>(c.u(4));
                s.bootHash = c.u(8);
                uint64_t firstOp = c.u(8), firstSeq = c.u(8);
                s.version = c.text();
                s.path = c.text();
                s.fileOffset = pos;
                // The sector size is checked before it is used, because it fixes how many old
                // bytes each following write record must carry.
                if (c.ok && s.sectorSize >= 128 && s.sectorSize <= 32768 && s.sectorSize % 8 == 0) {
                    bps = s.sectorSize;
                    nextOp = std::max(nextOp, firstOp);
                    // The session states the next sequence number of its time, so numbering goes
                    // on from there even if the sessions before it have been dropped.
                    nextSeq = std::max(nextSeq, firstSeq);
                    out.sessions.push_back(s);
                } else {
                    sound = false;
                }
            } else if (out.sessions.empty()) {
                // Until a session has given the sector size, no other record can be interpreted,
                // so the first record must be a session.
                sound = false;
            } else if (type == kOperation) {
                OperationRecord o;
                o.number = c.u(8);
                o.time = c.u(8);
                o.kind = static_cast<uint8_t>(c.u(1));
                o.target = c.u(8);
                o.label = c.text();
                o.session = out.sessions.size() - 1;
                if (c.ok && o.kind <= kRedo) {
                    byNumber[o.number] = out.operations.size();
                    nextOp = std::max(nextOp, o.number + 1);
                    out.operations.push_back(std::move(o));
                } else {
                    sound = false;
                }
            } else if (type == kWrite) {
                WriteRecord w;
                w.operation = c.u(8);
                w.sequence = c.u(8);
                w.first = static_cast<uint32_t>(c.u(4));
                w.count = static_cast<uint32_t>(c.u(4));
                auto it = byNumber.find(w.operation);
                // What is left must be exactly one hash and one old sector per sector: for count 2
                // and 512-byte sectors, 2 * (8 + 512) = 1040 bytes. A write whose operation has
                // not come before it is refused as well.
                if (c.ok && it != byNumber.end() && c.left == static_cast<uint64_t>(w.count) * (8 + bps)) {
                    w.newHashes.resize(w.count);
                    for (uint32_t i = 0; i < w.count; ++i) w.newHashes[i] = c.u(8);
                    // With the hashes consumed, the cursor stands at the old bytes. Only their
                    // place in the file is kept; readOld fetches them when they are needed.
                    w.oldOffset = pos + kHeaderBytes + (payload.size() - c.left);
                    nextSeq = std::max(nextSeq, w.sequence + 1);
                    out.operations[it->second].writes.push_back(std::move(w));
                } else {
                    sound = false;
                }
            } else if (type == kEnd) {
                uint64_t number = c.u(8);
                auto it = byNumber.find(number);
                if (c.ok && it != byNumber.end()) out.operations[it->second].ended = true;
                else sound = false;
            }
        }
        if (!sound) {
            // A sound record further on means that something in the middle is broken. With none,
            // the file just stops inside its last record, as after a crash during an append, and
            // open may cut that off.
            if (soundRecordAfter(fd, pos, size)) {
                out.damaged = true;
                out.damageOffset = pos;
            } else {
                out.torn = true;
            }
            break;
        }
        pos += kHeaderBytes + payload.size() + 4;
        // Moves only past accepted records, so it is where the next record can be appended after a
        // torn end.
        out.validEnd = pos;
    }
    out.nextSequence = nextSeq;
    (void)nextOp;
    return true;
}

// sectorSize must be the one of the session the record belongs to, or the length read will not
// match the record.
bool readOld(int fd, const WriteRecord& w, uint32_t sectorSize, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(w.count) * sectorSize);
    return preadAll(fd, out.data(), out.size(), w.oldOffset);
}

// ---- Writing ------------------------------------------------------------

struct Journal {
    std::string path;
    int fd = -1;
    Device device;
    uint32_t bps = 512;
    uint64_t end = 0;        // the journal's end, what is buffered included
    uint64_t nextOp = 1;
    uint64_t nextSeq = 1;
    uint64_t lastOp = 0;

    // Appends wait in out (it starts at file offset outAt) until it is
    // full or the journal is flushed; the room they take in the file is
    // reserved as they are made (fallocate), so that no room is found out
    // when the record is appended, not later. Where the file system cannot
    // reserve, each record is written at once.
    std::vector<uint8_t> out;
    // While out holds anything, end equals outAt plus out.size().
    uint64_t outAt = 0;
    uint64_t reserved = 0;   // the file has blocks up to here
    bool direct = false;     // no reservations here: no buffer

    // The operation in progress.
    bool open = false;       // begin was called
    // Set with the first changed run, so an edit that changes nothing leaves no record.
    bool recorded = false;   // its operation record is in the journal
    bool failed = false;
    uint64_t number = 0;
    std::string label;
    uint8_t kind = kEdit;
    uint64_t target = 0;
    uint64_t startOffset = 0;  // where its records start
    std::vector<WriteRecord> records;
    size_t applied = 0;        // records whose writes reached the device
    size_t appliedWrites = 0;  // writes applied in this operation (for the kill switch)

    struct Held {
        uint32_t first, count;
        size_t offset;  // in pool
    };
    std::vector<Held> held;  // one per record from records[applied] on
    // The held bytes. A run written with the same bytes as the run held
    // before it (a Wipe or a Clean writes one zeroed buffer cluster after
    // cluster) shares that run's bytes here.
    std::vector<uint8_t> pool;
    // A run that shares bytes in the pool still counts in full here, so this can be larger than
    // pool.size().
    size_t heldBytes = 0;    // the bytes the held writes put on the disk
    // A sector written again before the step points to its later bytes, and those are what patch
    // hands out.
    std::unordered_map<uint32_t, size_t> index;  // sector -> pool offset of its newest bytes
    std::vector<uint8_t> scratch, payload, stage;
    std::vector<uint64_t> hashes;
};

namespace {

constexpr size_t kBufferBytes = 1u << 20;
constexpr size_t kStageBytes = 1u << 20;
// Reserving this far ahead saves a system call for nearly every small record; close gives back
// what was not used.
constexpr uint64_t kReserveBytes = 4u << 20;

bool writeAt(int fd, const uint8_t* p, size_t n, uint64_t at) {
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // pwrite sets no errno when it writes nothing, and callers report errno, so a full
            // disk is stated here.
            if (put == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
        at += static_cast<uint64_t>(put);
    }
    return true;
}

// Writes what is buffered. On failure the journal ends where the file ends.
bool flushBuffer(Journal& j) {
    if (j.out.empty()) return true;
    bool ok = writeAt(j.fd, j.out.data(), j.out.size(), j.outAt);
    // Inside an operation the disk starts on the records at once, while
    // the operation goes on making more: its flush then waits for less.
    // (Only a start: the flush is what makes them stable.)
    if (ok && j.open)
        ::sync_file_range(j.fd, static_cast<off_t>(j.outAt), static_cast<off_t>(j.out.size()),
                          SYNC_FILE_RANGE_WRITE);
    if (!ok) {
        // ftruncate may change errno, and the caller should see why the write failed.
        int e = errno;
        j.end = j.outAt;
        if (::ftruncate(j.fd, static_cast<off_t>(j.end)) != 0) (void)0;
        errno = e;
    }
    j.outAt += j.out.size();
    j.out.clear();
    if (!ok) j.outAt = j.end;
    return ok;
}

// Room in the file up to upTo; false (errno ENOSPC) when there is none.
bool reserve(Journal& j, uint64_t upTo) {
    if (j.direct || upTo <= j.reserved) return true;
    // Reservations start no lower than the journal's end; what lies before it is already taken.
    if (j.reserved < j.end) j.reserved = j.end;
    // Tries a generous stretch, then the bare need. With end and reserved at 1000 and upTo at
    // 1600, it asks for blocks up to 4195304, and on ENOSPC for blocks up to 1600.
    for (uint64_t want : {std::max(upTo, j.reserved + kReserveBytes), upTo}) {
        // KEEP_SIZE leaves the file's size alone. load goes by that size, so it does not take
        // reserved but unwritten blocks for a torn record.
        if (::fallocate(j.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(j.reserved),
                        static_cast<off_t>(want - j.reserved)) == 0) {
            j.reserved = want;
            return true;
        }
        // From here on each record goes straight to the file, so what was buffered under the old
        // rule has to go out first.
        if (errno == EOPNOTSUPP || errno == ENOSYS) {
            if (!flushBuffer(j)) return false;
            j.direct = true;
            return true;
        }
        if (errno != ENOSPC) return false;
    }
    return false;
}

// The payload may come in two pieces, so the old sectors can follow the fields without first being
// copied behind them. False leaves errno set.
bool appendRecord(Journal& j, uint8_t type, const std::vector<uint8_t>& payload, const uint8_t* tail = nullptr,
                  size_t tailBytes = 0) {
    const size_t length = payload.size() + tailBytes;
    const uint64_t total = kHeaderBytes + length + 4;
    // The fault switch answers as a full disk would, before anything has been added to the buffer.
    if (g_settings.fullAfter >= 0 && j.end + total > static_cast<uint64_t>(g_settings.fullAfter)) {
        errno = ENOSPC;
        return false;
    }
    if (!reserve(j, j.end + total)) return false;
    if (j.out.empty()) j.outAt = j.end;
    std::vector<uint8_t>& rec = j.out;
    const size_t at = rec.size();
    put(rec, kMagic, 4);
    put(rec, type, 1);
    put(rec, 0, 3);
    put(rec, length, 4);
    rec.insert(rec.end(), payload.begin(), payload.end());
    if (tail) rec.insert(rec.end(), tail, tail + tailBytes);
    // Taken from at, the start of this record, because the buffer may hold earlier records in
    // front of it.
    put(rec, crc32(rec.data() + at, rec.size() - at), 4);
    j.end += total;
    if (j.direct || rec.size() >= kBufferBytes) return flushBuffer(j);
    return true;
}

// Old bytes must be stable before the device is touched: after a crash between the two, the
// journal can still say what a half-written sector held.
bool sync(Journal& j) {
    trace("sync");
    if (!flushBuffer(j) || ::fdatasync(j.fd) != 0) return false;
    if (g_settings.killAt == "synced") ::raise(SIGKILL);
    return true;
}

void clearHeld(Journal& j) {
    j.held.clear();
    j.pool.clear();
    // journalRun takes these for the hashes of the run held last, so they have to go together with
    // held.
    j.hashes.clear();
    j.heldBytes = 0;
    j.index.clear();
}

// Flushes the journal and applies what is held: held writes that follow
// each other on the disk go as one, straight from the pool where their
// bytes follow each other there too, else gathered (not under the kill
// switch, which counts the writes as they were made). False when the
// device fails.
bool step(Journal& j) {
    if (j.held.empty()) return true;
    if (!sync(j)) return false;
    const std::string& k = g_settings.killAt;
    const bool counting = k.compare(0, 8, "applied:") == 0;
    for (size_t i = 0; i < j.held.size();) {
        const Journal::Held& h = j.held[i];
        size_t n = 1;
        uint32_t count = h.count;
        // Runs apart in the pool (bytes shared with another run) are
        // gathered into the stage, up to kStageBytes at a time.
        bool gathered = false;
        // Joins only neighbours in the order they were made and does not sort, so of two writes to
        // one sector the later one still lands last. Runs 100+8 and 108+8 go out as one write of
        // 16 sectors at 100.
        while (!counting && i + n < j.held.size() && j.held[i + n].first == h.first + count && count < 0x10000) {
            const Journal::Held& next = j.held[i + n];
            const size_t have = static_cast<size_t>(count) * j.bps, more = static_cast<size_t>(next.count) * j.bps;
            // Bytes that do not follow on in the pool, such as a repeated run pointing at the same
            // offset, force a copy. Once the stage is in use, all further runs of this write are
            // added to it.
            if (!gathered && next.offset != h.offset + have) {
                if (have + more > kStageBytes) break;
                j.stage.assign(j.pool.data() + h.offset, j.pool.data() + h.offset + have);
                gathered = true;
            }
            if (gathered) {
                if (have + more > kStageBytes) break;
                j.stage.insert(j.stage.end(), j.pool.data() + next.offset, j.pool.data() + next.offset + more);
            }
            count += next.count;
            ++n;
        }
        trace("apply " + std::to_string(h.first) + " " + std::to_string(count));
        if (!j.device.write(j.device.context, h.first, count, gathered ? j.stage.data() : j.pool.data() + h.offset))
            return false;
        // Counted as the writes succeed, since abandon takes this as the number of records that
        // reached the device.
        j.applied += n;
        i += n;
        ++j.appliedWrites;
        // "applied:3" kills the process right after the third device write of the operation; the
        // count runs on over several steps.
        if (counting && std::to_string(j.appliedWrites) == k.substr(8)) ::raise(SIGKILL);
    }
    clearHeld(j);
    return true;
}

// The failed operation's applied writes are put back from the journal
// (newest first, so every sector ends with the bytes it had before the
// operation), and its records are cut off.
void abandon(Journal& j) {
    const bool flushed = flushBuffer(j);
    std::vector<uint8_t> old;
    for (size_t i = flushed ? j.applied : 0; i-- > 0;) {
        const WriteRecord& w = j.records[i];
        if (readOld(j.fd, w, j.bps, old)) j.device.write(j.device.context, w.first, w.count, old.data());
    }
    clearHeld(j);
    j.out.clear();
    if (j.recorded) {
        if (j.startOffset < j.end) j.end = j.startOffset;
        if (::ftruncate(j.fd, static_cast<off_t>(j.startOffset)) != 0) (void)0;
        ::fdatasync(j.fd);
        // The operation's records are gone from the file, so its number is free for the next one.
        j.nextOp = j.number;
    }
    j.outAt = j.end;
    j.records.clear();
    j.applied = 0;
    j.recorded = false;
    // The operation stays open but refuses further writes until end or begin resets it, and end
    // then returns false.
    j.failed = true;
}

void resetOperation(Journal& j) {
    j.open = false;
    j.recorded = false;
    j.failed = false;
    j.records.clear();
    j.applied = 0;
    j.appliedWrites = 0;
    clearHeld(j);
}

}  // namespace

// Returns a journal that holds the file's lock and belongs to the caller until close, or nullptr
// with the reason in error. A damaged journal is refused; a torn end is cut off.
Journal* open(const OpenRequest& r, std::string* error, std::string* notice) {
    auto fail = [&](const std::string& why) -> Journal* {
        if (error) *error = why;
        return nullptr;
    };
    std::string dir = directory(true, error);
    if (dir.empty()) return nullptr;
    std::string file = dir + "/" + fileName(r.realPath, r.offset);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot open the journal " + file + ": " + std::strerror(errno));
    auto closeFail = [&](const std::string& why) {
        ::close(fd);
        return fail(why);
    };
    // The lock is not waited for. It belongs to this descriptor and lasts until the descriptor is
    // closed, so a second opener fails at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return closeFail("the journal " + file + " is locked by another program");
    Contents c;
    std::string why;
    if (!load(fd, c, &why)) return closeFail("cannot read the journal " + file + ": " + why);
    if (c.damaged)
        return closeFail("the journal " + file + " is damaged at offset " + std::to_string(c.damageOffset));
    bool foreign = false;
    for (const SessionInfo& s : c.sessions)
        if (s.path != r.realPath || s.offset != r.offset || s.sectorSize != r.sectorSize) foreign = true;
    // Only the newest session has to agree on the image size, whereas path, offset and sector size
    // must match in all of them.
    if (!c.sessions.empty() && c.sessions.back().imageSize != r.imageSize) foreign = true;
    if (foreign && g_settings.setAsideForeign) {
        const std::string aside = file + "." + std::to_string(std::time(nullptr)) + ".other";
        if (::rename(file.c_str(), aside.c_str()) != 0)
            return closeFail("cannot set the journal " + file + " aside: " + std::strerror(errno));
        ::close(fd);
        if (notice) *notice = "the journal " + file + " was of another image: kept as " + aside;
        // The old file has moved away, so this second call starts with a new one. It gets no
        // notice pointer, which leaves the message above as it is.
        return open(r, error, nullptr);
    }
    if (foreign)
        return closeFail("the journal " + file + " belongs to another image (" + c.sessions.front().path + ")");
    // New records go right behind the last sound one; bytes left over there would make the next
    // load stop at them.
    if (c.torn && ::ftruncate(fd, static_cast<off_t>(c.validEnd)) != 0)
        return closeFail("cannot cut the torn end off the journal " + file + ": " + std::strerror(errno));

    auto* j = new Journal;
    j->path = file;
    j->fd = fd;
    j->device = r.device;
    j->bps = r.sectorSize;
    j->end = c.validEnd;
    j->outAt = j->reserved = j->end;
    j->nextSeq = c.nextSequence;
    j->nextOp = 1;
    for (const OperationRecord& o : c.operations) j->nextOp = std::max(j->nextOp, o.number + 1);

    // Continuing adds no session record and drops no old sessions.
    const bool cont = g_settings.continueSession && !c.sessions.empty();
    if (!cont) {
        // Whole sessions, newest first, as many as the limit takes.
        size_t keepFrom = c.sessions.size();
        uint64_t kept = 0;
        for (size_t i = c.sessions.size(); i-- > 0;) {
            uint64_t bytes = (i + 1 < c.sessions.size() ? c.sessions[i + 1].fileOffset : c.validEnd) -
                             c.sessions[i].fileOffset;
            // With sessions of 60, 50 and 30 bytes, oldest first, and a limit of 100, the last two
            // are kept (80) and the first is dropped. If even the newest is over the limit, none
            // is kept.
            if (kept + bytes > g_settings.limit) break;
            kept += bytes;
            keepFrom = i;
        }
        if (keepFrom > 0 && !c.sessions.empty()) {
            const uint64_t from = keepFrom < c.sessions.size() ? c.sessions[keepFrom].fileOffset : c.validEnd;
            // The kept part is built in a second file and renamed over the first, so a crash
            // leaves either the old journal or the complete new one under the name.
            std::string tmp = file + ".new";
            int t = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // Locked before the rename, so whoever opens the journal's name afterwards finds it
            // locked already.
            bool ok = t >= 0 && ::flock(t, LOCK_EX | LOCK_NB) == 0;
            std::vector<uint8_t> buf(1 << 20);
            for (uint64_t at = from; ok && at < c.validEnd;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), c.validEnd - at));
                ok = preadAll(fd, buf.data(), n, at) && ::pwrite(t, buf.data(), n, static_cast<off_t>(at - from)) ==
                                                            static_cast<ssize_t>(n);
                at += n;
            }
            // The copy must be on the disk before the rename puts it in the old file's place.
            ok = ok && ::fdatasync(t) == 0 && ::rename(tmp.c_str(), file.c_str()) == 0;
            if (!ok) {
                if (t >= 0) ::close(t);
                ::unlink(tmp.c_str());
                ::close(fd);
                delete j;
                return fail("cannot drop old sessions from the journal " + file + ": " + std::strerror(errno));
            }
            ::close(fd);
            j->fd = fd = t;
            j->end = c.validEnd - from;
            j->outAt = j->reserved = j->end;
            // Syncing the folder makes the rename itself last; failing to open the folder is not
            // treated as an error.
            if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
                ::fsync(d);
                ::close(d);
            }
        }
        uint8_t* boot = new uint8_t[r.sectorSize];
        // Zero stands for a first sector that could not be read; that does not stop the journal
        // from opening.
        uint64_t bootHash = r.device.read(r.device.context, 0, 1, boot) ? sectorHash(boot, r.sectorSize) : 0;
        delete[] boot;
        std::vector<uint8_t> p;
        // The order and widths of these fields are what load reads for a session; change both
        // together.
        put(p, static_cast<uint64_t>(std::time(nullptr)), 8);
        put(p, r.imageSize, 8);
        put(p, r.offset, 8);
        put(p, r.sectorSize, 4);
        put(p, bootHash, 8);
        put(p, j->nextOp, 8);
        put(p, j->nextSeq, 8);
        putText(p, TORV_VERSION);
        putText(p, r.realPath);
        // The session is stable before open returns, so later records always have one in front of
        // them.
        if (!appendRecord(*j, kSession, p) || !flushBuffer(*j) || ::fdatasync(fd) != 0) {
            std::string e = std::strerror(errno);
            ::close(fd);
            delete j;
            return fail("cannot write the journal " + file + ": " + e);
        }
    }
    return j;
}

// Ends an open operation first, which applies its held writes; a null journal is ignored.
void close(Journal* j) {
    if (!j) return;
    if (j->open) end(j);
    flushBuffer(*j);
    if (::ftruncate(j->fd, static_cast<off_t>(j->end)) != 0) (void)0;  // the blocks reserved past it
    ::fdatasync(j->fd);
    ::close(j->fd);
    delete j;
}

const std::string& path(const Journal* j) { return j->path; }
bool inOperation(const Journal* j) { return j && j->open; }
uint64_t lastOperation(const Journal* j) { return j ? j->lastOp : 0; }

// An operation still open is ended first, so operations do not nest. Nothing is written yet: the
// record comes with the first change, or in end for an undo or redo.
void begin(Journal* j, const std::string& label, uint8_t kind, uint64_t target) {
    if (!j) return;
    if (j->open) end(j);
    resetOperation(*j);
    j->open = true;
    j->label = label;
    j->kind = kind;
    j->target = target;
}

namespace {
bool recordOperation(Journal& j);
}  // namespace

// Applies what is held, and only then appends the end record, so an operation marked as ended had
// all its writes handed to the device. Returns false if the operation failed at any point; without
// an open operation there is nothing to do and it returns true.
bool end(Journal* j) {
    if (!j || !j->open) return true;
    bool ok = !j->failed;
    if (ok && !step(*j)) {
        abandon(*j);
        ok = false;
    }
    // An undo or redo that found nothing to restore is recorded all the
    // same: the operation it names counts as undone (or redone).
    if (ok && !j->recorded && j->kind != kEdit) ok = recordOperation(*j);
    if (ok && j->recorded) {
        std::vector<uint8_t> p;
        put(p, j->number, 8);
        // Without room the operation is only not marked whole. The record
        // goes to the file now (readers see it), flushed with the next
        // operation's, or at once for an undo or a redo.
        appendRecord(*j, kEnd, p);
        if (flushBuffer(*j) && j->kind != kEdit) ::fdatasync(j->fd);
    }
    resetOperation(*j);
    return ok;
}

// Applies the held writes early and leaves the operation open. An operation that has failed holds
// nothing any more; end is what reports its failure.
bool flush(Journal* j) {
    if (!j || !j->open || j->failed) return true;
    if (step(*j)) return true;
    abandon(*j);
    return false;
}

namespace {

// The operation's record, before its first write's.
bool recordOperation(Journal& j) {
    if (j.recorded) return true;
    j.number = j.nextOp++;
    j.lastOp = j.number;
    // abandon cuts the file back to this place, so it has to be noted before the record is
    // appended.
    j.startOffset = j.end;
    std::vector<uint8_t> p;
    put(p, j.number, 8);
    put(p, static_cast<uint64_t>(std::time(nullptr)), 8);
    put(p, j.kind, 1);
    put(p, j.target, 8);
    putText(p, j.label);
    if (!appendRecord(j, kOperation, p)) {
        // Nothing was recorded, so the number is given back.
        j.nextOp = j.number;
        return false;
    }
    j.recorded = true;
    return true;
}

// One run of sectors that change: its record, and its bytes held.
bool journalRun(Journal& j, uint32_t first, uint32_t count, const uint8_t* in, const uint8_t* old) {
    if (!recordOperation(j)) return false;
    const size_t bytes = static_cast<size_t>(count) * j.bps;
    WriteRecord w;
    w.operation = j.number;
    w.sequence = j.nextSeq;
    w.first = first;
    w.count = count;
    std::vector<uint8_t>& p = j.payload;
    p.clear();
    put(p, w.operation, 8);
    put(p, w.sequence, 8);
    put(p, first, 4);
    put(p, count, 4);
    // The same bytes as the run held last: its bytes in the pool and its
    // hashes (still in hashes) serve again.
    const bool repeat = !j.held.empty() && j.held.back().count == count && j.hashes.size() == count &&
                        std::memcmp(j.pool.data() + j.held.back().offset, in, bytes) == 0;
    if (!repeat) {
        j.hashes.resize(count);
        sectorHashes(in, count, j.bps, j.hashes.data());
    }
    for (uint64_t h : j.hashes) put(p, h, 8);
    // The record will start at j.end, so this must be worked out before appendRecord moves it. The
    // old bytes follow the header, the fields and the hashes, which is where load finds them too.
    w.oldOffset = j.end + kHeaderBytes + p.size();
    if (!appendRecord(j, kWrite, p, old, bytes)) return false;
    ++j.nextSeq;
    j.records.push_back(w);
    size_t at = j.pool.size();
    if (repeat) {
        at = j.held.back().offset;
    } else {
        // Room for a full step and this run at once, so the pool is not copied again and again
        // while it grows.
        if (j.pool.capacity() < g_stepBytes + bytes) j.pool.reserve(g_stepBytes + bytes);
        j.pool.insert(j.pool.end(), in, in + bytes);
    }
    j.held.push_back({first, count, at});
    j.heldBytes += bytes;
    // A later run overwrites the entries of an earlier one, so each sector leads to its newest
    // bytes.
    for (uint32_t i = 0; i < count; ++i) j.index[first + i] = at + static_cast<size_t>(i) * j.bps;
    return true;
}

}  // namespace

// Returns 0 or -1. Without an open operation the write becomes one of its own and is applied
// before the return; inside one its bytes may stay held until a step. j must not be null.
int write(Journal* j, uint32_t first, uint32_t count, const uint8_t* in) {
    if (count == 0) return 0;
    const bool own = !j->open;
    if (own) {
        char label[64];
        std::snprintf(label, sizeof label, "write at sector 0x%X", first);
        begin(j, label);
    }
    // An operation begun here is also ended here, on failure too, so it cannot stay open behind
    // the caller's back.
    auto result = [&](bool ok) {
        if (own) ok = end(j) && ok;
        return ok ? 0 : -1;
    };
    if (j->failed) return result(false);
    const size_t bytes = static_cast<size_t>(count) * j->bps;
    std::vector<uint8_t>& old = j->scratch;
    old.resize(bytes);
    if (!j->device.read(j->device.context, first, count, old.data())) {
        abandon(*j);
        return result(false);
    }
    // The device does not have the held bytes yet. If a sector goes from X to A and then to B in
    // one operation, the second record must keep A as its old bytes, not the X still on the disk.
    patch(j, first, count, old.data());
    // A sector written with the bytes it holds changes nothing: it is left
    // out (the FAT's Write writes every sector of both copies).
    for (uint32_t i = 0; i < count;) {
        auto same = [&](uint32_t k) {
            const size_t at = static_cast<size_t>(k) * j->bps;
            return std::memcmp(old.data() + at, in + at, j->bps) == 0;
        };
        if (same(i)) {
            ++i;
            continue;
        }
        uint32_t n = 1;
        while (i + n < count && !same(i + n)) ++n;
        const size_t at = static_cast<size_t>(i) * j->bps;
        if (!journalRun(*j, first + i, n, in + at, old.data() + at)) {
            abandon(*j);
            return result(false);
        }
        i += n;
    }
    // Bounds what is held in memory. It is tested after the whole call, so a single large write
    // can go over g_stepBytes before it is applied.
    if (j->heldBytes >= g_stepBytes && !step(*j)) {
        abandon(*j);
        return result(false);
    }
    return result(true);
}

// Lays held bytes over sectors just read from the device; sectors that are not held stay as they
// were in out.
void patch(const Journal* j, uint32_t first, uint32_t count, uint8_t* out) {
    if (!j || j->index.empty()) return;
    for (uint32_t i = 0; i < count; ++i) {
        auto it = j->index.find(first + i);
        if (it != j->index.end())
            std::memcpy(out + static_cast<size_t>(i) * j->bps, j->pool.data() + it->second, j->bps);
    }
}

// True when any held run overlaps the range. The sums are made in 64 bits, so a range that ends at
// the top of the 32-bit sector numbers does not wrap.
bool holds(const Journal* j, uint32_t first, uint32_t count) {
    if (!j || j->index.empty()) return false;
    for (const Journal::Held& h : j->held)
        if (h.first < first + static_cast<uint64_t>(count) && first < h.first + static_cast<uint64_t>(h.count))
            return true;
    return false;
}

}  // namespace hostjournal

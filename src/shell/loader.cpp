// The loader link. The loader is the parent process; its area is found
// afresh by every call, as the loader may have gone (a torv started from
// the shell is a fresh loader of its own).
#include "shell/loader.h"

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace shell {
namespace {

struct Area {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The loader's area with its size, or none: DOS 3 or later, a parent area
// large enough for the fields, and the eight signature bytes.
Area area() {
    Area a;
    if (plat::dosMajorVersion() < 3) return a;
    size_t size = 0;
    uint8_t* p = plat::parentArea(&size);
    if (!p || size < link::kStartFlag + 1) return a;
    if (std::memcmp(p + link::kSignature, link::kSignatureText, 8) != 0) return a;
    a.bytes = p;
    a.size = size;
    return a;
}

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void putWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A cluster in the state block: a 16-bit word. The one place a cluster
// meets the block's narrower fields.
fatfmt::Cluster clusterField(const uint8_t* p) { return word(p); }
void putClusterField(uint8_t* p, fatfmt::Cluster c) { putWord(p, static_cast<uint16_t>(c)); }

// The state block, or nullptr when the area does not hold a usable one (a
// block smaller than its fixed fields, or one reaching past the area, is
// never touched).
uint8_t* stateBlock(const Area& a, size_t& size) {
    size_t offset = word(a.bytes + link::kStateOffset);
    size = word(a.bytes + link::kStateSize);
    if (size < link::kStateFixed + 1 || offset > a.size || size > a.size - offset) return nullptr;
    return a.bytes + offset;
}

}  // namespace

uint8_t* findLoader() { return area().bytes; }

bool isFreshStart() {
    Area a = area();
    return !a.bytes || a.bytes[link::kStartFlag] == 0;
}

void saveReturnState(uint8_t resume, uint8_t pause, uint16_t drive, fatfmt::Cluster dirCluster,
                     fatfmt::Cluster clusterLink, const char* path) {
    Area a = area();
    if (!a.bytes) return;
    size_t size = 0;
    uint8_t* s = stateBlock(a, size);
    if (!s) return;
    s[0] = resume;
    s[1] = pause;
    putWord(s + 2, drive);
    putClusterField(s + 4, dirCluster);
    putClusterField(s + 6, clusterLink);
    size_t i = 0;
    const size_t room = size - link::kStateFixed - 1;
    if (path) {
        for (; i < room && path[i] != '\0'; ++i) s[link::kStateFixed + i] = static_cast<uint8_t>(path[i]);
    }
    s[link::kStateFixed + i] = 0;
}

bool loadReturnState(uint8_t& resume, uint8_t& pause, uint16_t& drive, fatfmt::Cluster& dirCluster,
                     fatfmt::Cluster& clusterLink, char* pathBuffer, size_t pathBufferSize) {
    Area a = area();
    if (!a.bytes) return false;
    size_t size = 0;
    const uint8_t* s = stateBlock(a, size);
    if (!s) return false;
    resume = s[0];
    pause = s[1];
    drive = word(s + 2);
    dirCluster = clusterField(s + 4);
    clusterLink = clusterField(s + 6);
    if (pathBuffer && pathBufferSize > 0) {
        size_t room = size - link::kStateFixed - 1;
        if (room > pathBufferSize - 1) room = pathBufferSize - 1;
        size_t i = 0;
        for (; i < room && s[link::kStateFixed + i] != 0; ++i) pathBuffer[i] = static_cast<char>(s[link::kStateFixed + i]);
        pathBuffer[i] = '\0';
    }
    return true;
}

bool loaderPath(char* buffer) {
    Area a = area();
    if (!a.bytes) return false;
    size_t i = 0;
    for (; i < link::kProgramPathMax && link::kProgramPath + i < a.size && a.bytes[link::kProgramPath + i] != 0; ++i)
        buffer[i] = static_cast<char>(a.bytes[link::kProgramPath + i]);
    buffer[i] = '\0';
    return true;
}

void runCommand(const char* commandLine) {
    const char* command = commandLine ? commandLine : "";
    size_t n = std::strlen(command);
    uint8_t* p = area().bytes;
    if (!p) {
        if (n == 0) {
            plat::runInterpreter("");
        } else {
            std::string tail = "/C ";
            tail += command;
            plat::runInterpreter(tail.c_str());
        }
        return;
    }
    uint8_t* tail = p + link::kTailText;
    if (n == 0) {
        p[link::kTailLength] = 0;
        tail[0] = '\r';
    } else {
        // "/C", the command and the carriage return must fit the tail.
        if (n > link::kTailMax - 3) n = link::kTailMax - 3;
        p[link::kTailLength] = static_cast<uint8_t>(2 + n);
        tail[0] = '/';
        tail[1] = 'C';
        std::memcpy(tail + 2, command, n);
        tail[2 + n] = '\r';
    }
    p[link::kStartFlag] = link::kRunCommand;
    plat::exitProgram(0);
}

}  // namespace shell

// Geometries for volumes without a usable boot sector: the search over an
// image (--find-geometry), the --geometry text, and the standard floppy
// read from a media byte.
//
// Input: the start of an image (its boot sector usually zeroed); the same
// bytes are also read as a --geometry argument.
//
// What must hold: the search ends (its work is bounded), every candidate
// it names describes a volume the program serves, its --geometry text
// reads back as the same geometry and its score is positive, and the best
// comes first; a text that parses gives a text that parses to itself.
//
// Seeds: the first sectors of tests/images/mk-geometry.sh's zeroed volumes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "format/fatfmt.h"
#include "platform/host/geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct Input {
        const uint8_t* data;
        size_t size;
    } input{data, size};
    auto read = [](void* context, uint64_t pos, size_t n, uint8_t* out) {
        const Input& in = *static_cast<const Input*>(context);
        if (pos > in.size || n > in.size - pos) return false;
        std::memcpy(out, in.data + pos, n);
        return true;
    };
    const auto found = hostgeom::findGeometry(size, read, &input);
    FUZZ_CHECK(found.size() <= 8);
    for (size_t i = 0; i < found.size(); ++i) {
        const hostgeom::Candidate& c = found[i];
        FUZZ_CHECK(c.score > 0);
        if (i > 0) FUZZ_CHECK(found[i - 1].score >= c.score);
        FUZZ_CHECK(!c.evidence.empty());
        uint8_t boot[512];
        hostgeom::bootSectorFor(c.layout, 0xF8, boot);
        fatfmt::Geometry g;
        FUZZ_CHECK(fatfmt::geometryFromBootSector(boot, sizeof boot, g));
        hostgeom::Layout back;
        std::string error;
        FUZZ_CHECK(hostgeom::parseLayout(hostgeom::layoutText(c.layout), back, error));
        FUZZ_CHECK(hostgeom::layoutText(back) == hostgeom::layoutText(c.layout));
    }

    hostgeom::Layout layout;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 200));
    if (hostgeom::parseLayout(text, layout, error)) {
        hostgeom::Layout again;
        FUZZ_CHECK(hostgeom::parseLayout(hostgeom::layoutText(layout), again, error));
        FUZZ_CHECK(hostgeom::layoutText(again) == hostgeom::layoutText(layout));
    } else {
        FUZZ_CHECK(!error.empty());
    }

    if (size >= 1024) {
        hostgeom::Layout floppy;
        if (hostgeom::mediaByteFloppy(size, data + 512, floppy)) {
            FUZZ_CHECK(floppy.name != nullptr && floppy.media == data[512]);
            FUZZ_CHECK(static_cast<uint64_t>(floppy.totalSectors) * floppy.bytesPerSector == size);
        }
    }
    return 0;
}

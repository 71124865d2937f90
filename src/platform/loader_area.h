// The layout of the loader's hand-over area: the bytes the resident loader
// and the program it starts both read and write.
//
// The area, byte for byte:
//   0x080  8 bits          length of the command tail
//   0x081  up to 127 bytes command tail, ending with a carriage return
//   0x160  8 bytes         signature "TORV.COM"
//   0x180  16 bits         offset of the state block within the area
//   0x182  16 bits         size of the state block
//   0x184  8 bits          start flag: 0 first start, 2 = run the command tail
//   0x1BB  up to 64 bytes  the loader's own program path, zero-terminated
// The state block (ReturnState, little-endian, packed): resume flag, pause
// flag, drive (16), dirCluster (16), clusterLink (16), then the path,
// zero-terminated, at most block size - 9 characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

namespace link {
constexpr size_t kTailLength = 0x80;
constexpr size_t kTailText = 0x81;
constexpr size_t kTailMax = 127;  // text bytes at 0x81, carriage return included
constexpr size_t kSignature = 0x160;
constexpr char kSignatureText[] = "TORV.COM";  // 8 bytes, no terminator examined
constexpr size_t kStateOffset = 0x180;
constexpr size_t kStateSize = 0x182;
constexpr size_t kStartFlag = 0x184;
constexpr size_t kProgramPath = 0x1BB;
constexpr size_t kProgramPathMax = 64;
constexpr size_t kStateFixed = 8;          // the fields before the path
constexpr uint8_t kRunCommand = 2;         // start flag asking for a command

// The state block's two flags.
enum Resume : uint8_t {
    resumeMenu = 0,       // the main menu comes up as at a fresh start
    resumeDirectory = 1,  // the directory editor runs again on the saved directory
};
enum Pause : uint8_t {
    noPause = 0,      // the program comes back at once
    pauseAfter = 1,   // a key is waited for after the command ("TORV.EXEに戻ります。")
};
}  // namespace link

}  // namespace plat

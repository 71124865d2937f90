// The loader link: finding the resident loader, the state kept across a
// command, and running commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/cluster.h"
#include "platform/loader_area.h"

namespace shell {

// The area's layout (src/platform/loader_area.h).
namespace link = plat::link;

// The loader's area (its "segment"), nullptr when there is none.
uint8_t* findLoader();
bool isFreshStart();
// The block keeps the two clusters in 16-bit words; a cluster above 0xFFFF
// is kept as its low 16 bits.
void saveReturnState(uint8_t resume, uint8_t pause, uint16_t drive, fatfmt::Cluster dirCluster,
                     fatfmt::Cluster clusterLink, const char* path);
// pathBuffer receives at most pathBufferSize - 1 characters and a zero.
bool loadReturnState(uint8_t& resume, uint8_t& pause, uint16_t& drive, fatfmt::Cluster& dirCluster,
                     fatfmt::Cluster& clusterLink, char* pathBuffer, size_t pathBufferSize = 256);
// buffer: at least 65 bytes.
bool loaderPath(char* buffer);
// Runs a command line (at most 64 characters; empty for a DOS shell). With
// the loader present it does not return.
void runCommand(const char* commandLine);

}  // namespace shell

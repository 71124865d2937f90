// The loader link: finding the resident loader, the state kept across a
// command, and running commands.
#pragma once

#include <cstdint>

namespace shell {

// The loader's area (its "segment"), nullptr when there is none.
uint8_t* findLoader();
bool isFreshStart();
void saveReturnState(uint8_t resume, uint8_t pause, uint16_t drive, uint16_t dirCluster, uint16_t clusterLink,
                     const char* path);
bool loadReturnState(uint8_t& resume, uint8_t& pause, uint16_t& drive, uint16_t& dirCluster,
                     uint16_t& clusterLink, char* pathBuffer);
bool loaderPath(char* buffer);
// Runs a command line (at most 64 characters; empty for a DOS shell). With
// the loader present it does not return.
void runCommand(const char* commandLine);

}  // namespace shell

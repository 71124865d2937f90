// Mounting the drives the command line names: the editor does it at start,
// the loader when it starts the editor.
#pragma once

#include <string>
#include <vector>

#include "platform/host/cmdline.h"

namespace hostmount {

// Mounts every drive of the options: --drive letters first, then the images
// in order on the next free letters (--sample writes its file first), and the
// built-in sample disk as A: when no image is named. sampleFd, when not -1, is
// a descriptor holding the sample disk (a copy the caller keeps) to mount
// instead of a fresh one in memory. TORV_BAD_SECTORS is applied. Returns 0,
// or the exit status with the reason in error: 2 for a partition the image
// lacks, 1 for any other failure. Lines to show the user
// (images opened read-only against the request) are added to notices.
// restart: the start after a command, where an image that cannot be opened
// any more (a command moved it away) leaves its letter empty instead: the
// program then finds no disk there.
int mountAll(const cmdline::Options& options, std::string& error, std::vector<std::string>& notices,
             int sampleFd = -1, bool restart = false);

// Finds two arguments that name one volume: the same image file (same
// device and inode, whatever the path or link that leads there) or the same
// block device, unless both name different partitions of it. Returns 0, or
// the exit status (2) with a reason naming both arguments in error. Paths
// that do not exist yet (--sample's file) are left to mountAll.
int refuseSameImageTwice(const cmdline::Options& options, std::string& error);

// Writes the sample disk to a new file; false (reason in error) when the
// file exists or cannot be written.
bool writeSampleFile(const std::string& path, std::string& error);

}  // namespace hostmount

// The reports that go with the disk layer's failed directory operations, for
// every editor that calls them.
#pragma once

#include "disk/directory.h"

namespace screen {

// The out-of-memory report of a failed owner search, as a report box at
// (23, 14). False (nothing shown) when the result is no such failure.
bool reportOwnerFailure(const disk::OwnerResult& r);
// The same for a failed root-entry creation; the other failures (a full
// root, a failed read or write) are the caller's to report.
bool reportRootEntryFailure(const disk::RootEntryResult& r);

}  // namespace screen

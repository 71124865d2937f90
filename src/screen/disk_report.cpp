/*
 * Turns an out-of-memory result of a directory operation into a message box and returns whether
 * one was shown; other failures show nothing and give false.
 */
#include "screen/disk_report.h"

#include "screen/boxes.h"
#include "screen/sjis.h"

namespace screen {

bool reportOwnerFailure(const disk::OwnerResult& r) {
    const char* text = nullptr;
    // The ending tells the two allocations apart.
    if (r.failure == disk::DirFailure::noImageMemory) text = SJ("メモリー不足です。 dir");
    if (r.failure == disk::DirFailure::noQueueMemory) text = SJ("メモリー不足です。next");
    if (!text) return false;
    messageBox(23, 14, text, 0);
    return true;
}

bool reportRootEntryFailure(const disk::RootEntryResult& r) {
    if (r.failure != disk::DirFailure::noImageMemory) return false;
    messageBox(23, 14, SJ("メモリー不足です。"), 0);
    return true;
}

}  // namespace screen

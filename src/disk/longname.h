// Long-name records around a short-name record of a directory image:
// finding the complete set in front of it and
// renumbering the records in front of an undeleted one.
#pragma once

#include <cstdint>

#include "disk/directory.h"
#include "format/fatfmt.h"

namespace disk {

// A long-name record: the low four attribute bits all set.
inline bool isLongNameRecord(const DirEntry& e) { return fatfmt::isLongNameRecord(reinterpret_cast<const uint8_t*>(&e)); }

// The long-name checksum of the record's 11 name bytes as they stand (a
// first byte 0x05 stays 0x05).
inline uint8_t shortNameChecksum(const DirEntry& e) { return fatfmt::shortNameChecksum(e.name); }

// Whether a complete long-name set stands directly in front of record s
// (s > 0): records s-1, s-2, ... each a long-name record with the checksum of
// record s and its distance from s in the low five bits of its sequence
// byte, the farthest with bit 0x40 set. first is then the position of the
// farthest record. A set with a deleted member is never complete; neither is
// one of more than the 20 records a 255-character name takes.
bool findLongNameSet(const DirectoryImage& image, int s, int& first);

// After record s was undeleted (its first byte restored): when every
// long-name record directly in front of it, deleted or not, carries its
// checksum, they are numbered 1, 2, ... from s-1 backwards and the farthest
// gets 0x40 added. Returns how many records were renumbered (0 when nothing
// changed: none stands in front, a checksum differs, or the run is longer
// than the 20 records a long name can take).
int restoreLongNameSet(DirectoryImage& image, int s);

}  // namespace disk

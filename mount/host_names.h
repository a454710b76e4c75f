// The host names of a folder's files: NAME.TYP for the highest version of
// a name, NAME.TYP;N for each version, upper case as stored, NAME alone for
// an empty type; and finding a name among a folder's entries.
#ifndef QUILLON_MOUNT_HOST_NAMES_H_
#define QUILLON_MOUNT_HOST_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/entries.h"
#include "mount/volume_tree.h"

namespace quillon {

// Writes NAME.TYP;N into out (size bytes) and the length of NAME.TYP into
// *base_len.  False for an entry no host name can show (an empty name and
// type, or a name that is "." or "..").
bool HostName(const EntryText& t, char* out, size_t size, uint8_t* base_len);

// Fills l->by_name and marks each name's highest version; of two entries
// of one name and version the later is hidden.
void SortAndMarkHighest(Listing* l);

// The entry `name` (NAME.TYP: the highest version; NAME.TYP;N: that one)
// names; null when none does.  With highest_only, NAME.TYP;N names none.
const TreeEntry* FindName(const Listing& l, const std::string& name, bool highest_only);

}  // namespace quillon

#endif  // QUILLON_MOUNT_HOST_NAMES_H_

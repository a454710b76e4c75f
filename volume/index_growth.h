// The index file's growth, for file numbers that have no header block yet.
#ifndef QUILLON_VOLUME_INDEX_GROWTH_H_
#define QUILLON_VOLUME_INDEX_GROWTH_H_

#include "volume/rsxfile.h"

namespace quillon {

// Grows the index file until it holds virtual block `need`, in steps of
// kIndexStep header blocks, never past the header of the volume's last file
// number.  The blocks are taken first fit (the headers of files 1 to 16 only
// at their fixed places, right after the index bitmap) and the storage
// bitmap written; then each is written as zeros, a free header slot; then
// the index file's header is rewritten with the new retrieval pointers, and
// rsxd.index maps them.  A failure at any step leaves the volume consistent,
// at worst with blocks taken that no file holds.  0; -13 when the index file
// cannot grow (its map continues in an extension header, would not fit its
// header, or a fixed place is taken); -14 when the volume has too few free
// blocks; or a read or write code.
constexpr Vbn kIndexStep = 16;
int GrowIndexFile(Vbn need);

}  // namespace quillon

#endif  // QUILLON_VOLUME_INDEX_GROWTH_H_

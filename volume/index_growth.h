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
// the last header of the index file's chain is rewritten with the new
// retrieval pointers, and rsxd.index maps them.  A failure at any step
// leaves the volume consistent, at worst with blocks taken that no file
// holds.  0; -13 when the index file cannot grow (the last header's map is
// full, or a fixed place is taken); -14 when the volume has too few free
// blocks; or a read or write code.
constexpr Vbn kIndexStep = 16;
int GrowIndexFile(Vbn need);

// Whether taking the header at index VBN `vbn` (the last the index file
// maps) leaves the index file no way to grow but an extension header: its
// last header's map is full, and more headers are to come.  A read that
// fails answers false with its code in *code.
bool IndexNeedsExtension(Vbn vbn, int* code);

// Makes file number fnum, marked in use and its header block mapped, the
// index file's next extension header, mapping the next kIndexStep header
// blocks: they are taken and written as free slots, then the extension
// header, then the header before it in the chain, which names it.  0, or
// the codes of GrowIndexFile.
int ExtendIndexFile(word fnum);

// rsxd.index back to its map before a growth that failed: `old` blocks in
// its first `old_nrpt` extents.
void ForgetRuns(Vbn old, int old_nrpt);

}  // namespace quillon

#endif  // QUILLON_VOLUME_INDEX_GROWTH_H_

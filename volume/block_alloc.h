// Block allocation, extension and truncation through the storage bitmap of
// the mounted volume (rsxd.bitmap, whose buffer holds the bitmap block).
// Each one reads the file's header into rsxd.index.block and rewrites it
// there; a file number of 0 or above the volume's maximum is refused with -17
// before anything is read, and a file whose map continues in extension
// headers with -22 before anything is read or changed.
#ifndef QUILLON_VOLUME_BLOCK_ALLOC_H_
#define QUILLON_VOLUME_BLOCK_ALLOC_H_

#include "volume/rsxfile.h"

namespace quillon {

// Adds k blocks (0: the volume's default extension, at least 1) to the end
// of fil, first fit from the lowest free block; with cont non-zero all k in
// one run, the first free run long enough.  Every run taken becomes an
// extent of its own after fil's last.  Writes the bitmap, then the header
// (new extension headers first, each before the header that names it), with
// fil->hibk grown by k; returns 0.  -14 when the volume has too few free
// blocks (or no run long enough), -15 when the headers cannot hold the new
// extents: nothing is written, and fil's extents and size and the cached
// bitmap are as they were.  When no extension header can be had (-13 or
// -14 from taking one) the blocks are given back.  Otherwise a read or
// write code; once the bitmap has been written its blocks stay taken, even
// when the header write fails.
int RSXEXTF(RSXFILE* fil, Vbn k, word cont);

// Grows the directory fil by k blocks (0: 1) and keeps it contiguous: takes
// one run of hibk + k blocks, copies VBNs 1 .. hibk into its start, gives
// the old blocks back and writes the k new blocks as zeros.  Afterwards fil
// is one extent whose VBNs hold what they held, hibk and ltbk are old hibk
// + k, and bitmap and header are written; returns 0.  Codes as RSXEXTF (the
// run is wanted whole) and RSXTRKF; a failure part-way leaves what was
// written, at worst the file holding both the new run and its old blocks.
int RSXEXTD(RSXFILE* fil, Vbn k);

// Gives back every allocated block of fil past fil->ltbk, from the end of
// its extents, and lowers fil->hibk to ltbk (an ltbk at or past hibk gives
// nothing back); then writes the header, as RSXSETHD finishes it, frees the
// extension headers the shorter map no longer needs, and writes the bitmap.
// 0, or -12 when the extents name a block outside the volume or one
// already free, or hold fewer blocks than hibk says: nothing is written and
// the cached bitmap is as on the volume, but fil's extents and hibk are left
// part-way and must not be written.  Otherwise a read or write code.
int RSXTRKF(RSXFILE* fil);

}  // namespace quillon

#endif  // QUILLON_VOLUME_BLOCK_ALLOC_H_

// The storage bitmap of the mounted volume as one command works on it: the
// bitmap blocks (bitmap-file VBNs 2 .. n + 1) read when first needed and
// kept, each with the count of free blocks it marks, taken when it was read.
// Block b is bit b mod 4096 of bitmap block b / 4096, counted as in one
// block (bit b mod 16 of word (b mod 4096) / 16); a set bit means free.
//
// Nothing here outlives a command: the mount drops every block held, and
// changes reach the volume when the caller writes them (WriteStorageBitmap),
// which the allocators do before they return.  Of the up to 4096 bitmap
// blocks of a volume, a few dozen without changes are held at once (the
// longest untouched one is let go for the next); one with changes stays
// until it is written, so one request holds as many as it changes.
#ifndef QUILLON_VOLUME_STORAGE_BITMAP_H_
#define QUILLON_VOLUME_STORAGE_BITMAP_H_

#include <cstdint>

namespace quillon {

// Forgets every bitmap block held and every change not written.
void DropStorageBitmap();

// One past the last block the allocators may take or give back: the
// volume's size, within what its bitmap blocks describe.
uint32_t StorageEnd();

// Whether block b (below StorageEnd()) is free: 0, or the code of the
// failed read of its bitmap block.
int BlockIsFree(uint32_t b, bool* free);

// Marks block b free or in use in the bitmap block held (read first when
// needed): 0 or a read code.  Nothing is written.
int MarkBlock(uint32_t b, bool free);

// The lowest free block at or after `from`: 0 with *at set, -14 when no
// block up to StorageEnd() is free, or a read code.  Bitmap blocks whose
// count says they have no free block are passed over unread.
int NextFreeBlock(uint32_t from, uint32_t* at);

// The first block in use at or after `from`, looking no further than
// `limit`: limit or StorageEnd(), whichever comes first, when every block up
// to there is free.  0 or a read code.
int NextUsedBlock(uint32_t from, uint32_t limit, uint32_t* at);

// Writes back every bitmap block changed since it was read or last written,
// in block order, or the first bitmap block when none changed.  0 or the
// code of the first failed write (the blocks after it are not written).
int WriteStorageBitmap();

// Forgets the changes not written: the blocks that hold them are read again
// from the volume when next needed.
void UndoStorageBitmap();

}  // namespace quillon

#endif  // QUILLON_VOLUME_STORAGE_BITMAP_H_

// File-header allocation: taking, freeing, filling and finishing headers of
// the mounted volume (rsxd).  The index bitmap and every header pass through
// the one buffer rsxd.index.block; a header taken for a new file lives only
// there until it is written, so nothing may read another index-file block in
// between.
#ifndef QUILLON_VOLUME_HEADER_ALLOC_H_
#define QUILLON_VOLUME_HEADER_ALLOC_H_

#include "platform/calendar.h"
#include "volume/rsxfile.h"

namespace quillon {

// Takes the lowest free file number.  On success fid[0] holds it, fid[1] its
// new sequence number (the header's old one plus one), and rsxd.index.block
// holds its header block with h_fnum and h_fseq set but not yet written;
// returns 0.  -13 when no number is free within the home block's maximum or
// its header lies beyond the index file's allocation (nothing written);
// otherwise a read or write code.  Once the bitmap block has been written
// the number stays marked in use whatever follows.
int RSXGTHD(word* fid);

// Gives file number fid back: its index-bitmap bit cleared and written, then
// h_fnum of its header set to 0 and written (sequence number and checksum
// left as they are).  0; -17 for 0 or a number above the maximum (nothing
// read); -16 when its bit is already clear (nothing written); otherwise a
// read or write code.  A failure after the bitmap write leaves the number
// free and the header still carrying it.
int RSXFRHD(word fid);

// Fills h, the header block RSXGTHD left for file f, with the fixed fields
// of a new file: f's file number, name, type and version, owner [1,1], no
// protection, the creation stamp of `created`, and an empty map; h_fseq
// stays.  Writes nothing.
void RSXINIHD(RSXFILE* f, uint8_t* h, const LocalTime& created);

// Brings headb, the header of the open file fil already in memory, up to
// date with fil: record attributes, end of file, the contiguous bit (set when
// fil has exactly one extent), the retrieval pointers and the checksum; clears
// kStRewrite in fil->stat.  0, or -15 when the pointers do not fit the map:
// headb is then partly filled and must not be written; -22, before anything
// is changed, for a file whose map continues in extension headers.  Writes
// nothing.
int RSXSETHD(RSXFILE* fil, uint8_t* headb);

}  // namespace quillon

#endif  // QUILLON_VOLUME_HEADER_ALLOC_H_

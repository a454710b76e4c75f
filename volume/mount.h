// Mount and file-header reading.
#ifndef QUILLON_VOLUME_MOUNT_H_
#define QUILLON_VOLUME_MOUNT_H_

#include "volume/rsxfile.h"

namespace quillon {

// Mounts the volume into rsxd: home block, headers of files 1, 4 and 2, the
// storage control block and the bitmap block.  0 or an error code.
int RSXINIT(word ndrive, int dtype);
// Reads the header of file number fid into fil (fil->ufd must be set).
// The same as ReadHeaderBlock followed by DecodeHeader.
int RSX_RDHD(word fid, RSXFILE* fil);
// Reads the header block of file number fid into rsxd.block: 0, -3 when the
// index file holds no such header, or a device code.
int ReadHeaderBlock(word fid);
// Turns the header block in rsxd.block, that of file fid, into fil's fields:
// 0 or -4.
int DecodeHeader(word fid, RSXFILE* fil);

// Maps VBN v through the extents of f (1 <= v <= total); 0 when no extent
// holds it.
word MapVbn(const RSXFILE& f, word v);
// The same rule, for callers that must tell LBN 0 (a valid target, the boot
// block) from "not mapped": false when no extent holds v.
bool FindLbn(const RSXFILE& f, word v, word* lbn);

}  // namespace quillon

#endif  // QUILLON_VOLUME_MOUNT_H_

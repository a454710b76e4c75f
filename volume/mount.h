// Mount and file-header reading.
#ifndef QUILLON_VOLUME_MOUNT_H_
#define QUILLON_VOLUME_MOUNT_H_

#include "volume/rsxfile.h"

namespace quillon {

// Mounts the volume into rsxd: home block, headers of files 1, 4 and 2 (with
// their extension headers), the storage control block and the first bitmap
// block.  0 or an error code.
int RSXINIT(word ndrive, int dtype);
// Counts the mounts: what a command keeps of the volume for itself (the
// directories it creates files in) is trusted while this stays the same.
uint32_t MountCount();
// Reads the header of file number fid into fil (fil->ufd must be set).
// The same as ReadHeaderBlock followed by DecodeHeader.
int RSX_RDHD(word fid, RSXFILE* fil);
// Reads the header block of file number fid, through the index file's map,
// into rsxd.block (ReadHeaderInto: into buf): 0, -3 when the index file
// holds no such header, or a device code.
int ReadHeaderBlock(word fid);
int ReadHeaderInto(word fid, uint8_t* buf);
// Turns the header block in rsxd.block, that of file fid, into fil's fields,
// the extents of its extension headers appended in chain order (they are
// read into a buffer of their own: rsxd.block keeps the first header).  0,
// -4 for a damaged header or chain, or the code of a failed read.
int DecodeHeader(word fid, RSXFILE* fil);

// 0 when the mounted volume may be written; otherwise the code that refuses
// every write to it: the device's own refusal (an image connected
// read-only), -20 for storage bitmaps of more than one block, -21 for a
// cluster factor other than 1.
int VolumeWriteRefusal();

// Maps VBN v through the extents of f (1 <= v <= total); 0 when no extent
// holds it.
Lbn MapVbn(const RSXFILE& f, Vbn v);
// The same rule, for callers that must tell LBN 0 (a valid target, the boot
// block) from "not mapped": false when no extent holds v.
bool FindLbn(const RSXFILE& f, Vbn v, Lbn* lbn);

}  // namespace quillon

#endif  // QUILLON_VOLUME_MOUNT_H_

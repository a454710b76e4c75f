// Virtual-block access: one block of an open file to and from its buffer.
// The buffer is a one-block cache keyed by `vbn`; reads never write back.
#ifndef QUILLON_VOLUME_VBLOCK_H_
#define QUILLON_VOLUME_VBLOCK_H_

#include "volume/rsxfile.h"

namespace quillon {

// Brings VBN n into fil->block.  0; -5 outside the file; or a device code
// (then fil->vbn is 0).
int RSXRVB(RSXFILE* fil, Vbn n);
// n == 0: writes fil->block back to fil->vbn.  n != 0: copies buf into
// fil->block, makes n the held block, then writes it.  0, -5 or a device code;
// on a volume that may not be written (VolumeWriteRefusal), that code, and
// nothing is written.
int RSXWVB(RSXFILE* fil, Vbn n, const uint8_t* buf);

// Changes with every block that RSXWVB writes and with every mount, so that
// a cache of what the volume holds (the directory scan keeps one) knows when
// it has to be rebuilt.
uint32_t VolumeEpoch();
void NewVolumeEpoch();

}  // namespace quillon

#endif  // QUILLON_VOLUME_VBLOCK_H_

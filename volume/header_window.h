// File headers read ahead: a command that reads the headers of many files
// in turn (a listing, a copy of a directory) reads them in runs of the
// index file rather than one block per file.
//
// The window of blocks read ahead is trusted only while nothing has been
// written and no mount has happened since it was read (VolumeEpoch), and a
// run is read only once two headers in a row came from neighbouring blocks.
#ifndef QUILLON_VOLUME_HEADER_WINDOW_H_
#define QUILLON_VOLUME_HEADER_WINDOW_H_

#include <cstdint>

#include "volume/rsxfile.h"

namespace quillon {

// Reads index-file VBN v, at LBN lbn, into buf.  0 or the device's code for
// that block.
int ReadIndexBlock(Vbn v, Lbn lbn, uint8_t* buf);

}  // namespace quillon

#endif  // QUILLON_VOLUME_HEADER_WINDOW_H_

// Blocks read ahead: a command that reads blocks in turn (the headers of
// the files it lists or copies, a directory, a long file) reads them in runs
// of up to 64 blocks rather than one block per call.
//
// A few streams are followed at once (headers, a directory and a file's
// data interleave).  A stream reads a run only once two blocks in a row came
// from neighbouring LBNs of one extent, and what it holds is trusted only
// while nothing has been written and no mount has happened since
// (VolumeEpoch).  A run that cannot be read leaves the block to a read of
// its own, which reports a failure by that block's number.
#ifndef QUILLON_VOLUME_READ_AHEAD_H_
#define QUILLON_VOLUME_READ_AHEAD_H_

#include <cstdint>

#include "volume/rsxfile.h"

namespace quillon {

// The LBN of f's VBN v into *lbn, and into *run the blocks of the extent
// that holds it from v on, at most up to f's highest block (0 for a VBN past
// it).  False when no extent maps v.
bool MapRun(const RSXFILE& f, Vbn v, Lbn* lbn, uint32_t* run);

// Reads LBN lbn into buf, where `run` blocks from lbn on belong to one
// extent of the file being read.  0 or the device's code for that block.
int ReadAhead(Lbn lbn, uint32_t run, uint8_t* buf);

}  // namespace quillon

#endif  // QUILLON_VOLUME_READ_AHEAD_H_

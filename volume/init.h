// Volume initialisation: the structure of an empty Files-11 volume, written
// block by block from LBN 0.  It asks and prints nothing; the I command
// (commands/init.cc) asks for the count and the confirmation and reports.
#ifndef QUILLON_VOLUME_INIT_H_
#define QUILLON_VOLUME_INIT_H_

#include "volume/layout.h"

namespace quillon {

struct LocalTime;

// The size in blocks of the volume on disk type `dtype`: the diskette's, or
// the connected image file's; -1 when the type has no volume (no image
// connected, or one larger than kMaxVolumeBlocks).
int VolumeBlocks(int dtype);

// The counts of file headers (h_fmax) a volume of m blocks takes: the
// default, and the range kMinHeaders .. MaxHeaders(m) (below it, or above,
// is refused).  Up to 4096 blocks the default is m / 8 and the largest
// (m - 10) / 2.  Above, the default is m / 16, as RSX's own initialiser
// gives about, but never fewer than the 512 of a 4096-block volume; the
// largest is the most that leaves n + 4 blocks free besides the structure
// with all n headers, as (m - 10) / 2 does on the small volumes, and at
// most 65535 (h_fmax is one word).
constexpr int kMinHeaders = 6;
constexpr int kMaxFileHeaders = 0xFFFF;
int DefaultHeaders(int m);
int MaxHeaders(int m);

// The headers a new volume of n file headers holds in its index file.  The
// index file's one header maps it: the boot and home blocks take two
// pointers, the index bitmap and the headers at most the other 100 of 256
// blocks each.  Every header fits up to n = 25593; above, the index file
// has to grow for the rest.
int PreallocatedHeaders(int n);

// Writes an empty volume of m blocks with n file headers on the device,
// the five reserved headers stamped with `t`.  0, or the code of the first
// write that failed: the blocks before it stay written, nothing after it is
// written.  A size or count out of range writes nothing and returns -11.
// Only the structure's blocks are written (see volume/init.cc), one at a
// time through one buffer; the free blocks above it are never touched.
int WriteEmptyVolume(int dev, int dtype, int m, int n, const LocalTime& t);

}  // namespace quillon

#endif  // QUILLON_VOLUME_INIT_H_

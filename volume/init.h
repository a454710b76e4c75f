// Volume initialisation: the structure of an empty Files-11 volume, written
// block by block from LBN 0.  It asks and prints nothing; the I command
// (commands/init.cc) asks for the count and the confirmation and reports.
#ifndef QUILLON_VOLUME_INIT_H_
#define QUILLON_VOLUME_INIT_H_

namespace quillon {

struct LocalTime;

// The size in blocks of the volume on disk type `dtype`: the diskette's, or
// the connected image file's; -1 when the type has no volume (no image
// connected, or one larger than the storage bitmap block maps).
int VolumeBlocks(int dtype);

// The counts of file headers a volume of m blocks takes: the default, and
// the range kMinHeaders .. MaxHeaders(m) (below it, or above, is refused).
constexpr int kMinHeaders = 6;
int DefaultHeaders(int m);
int MaxHeaders(int m);

// Writes an empty volume of m blocks with n file headers on the device,
// the five reserved headers stamped with `t`.  0, or the code of the first
// write that failed: the blocks before it stay written, nothing after it is
// written.  A size or count out of range writes nothing and returns -11.
// Blocks above the structure (n + 6 .. m - 1) are never written.
int WriteEmptyVolume(int dev, int dtype, int m, int n, const LocalTime& t);

}  // namespace quillon

#endif  // QUILLON_VOLUME_INIT_H_

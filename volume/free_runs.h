// Finding free runs of blocks for an allocation, first fit from block 0,
// through the storage bitmap the command holds (volume/storage_bitmap.h).
// Nothing here marks or writes a block.
#ifndef QUILLON_VOLUME_FREE_RUNS_H_
#define QUILLON_VOLUME_FREE_RUNS_H_

#include <vector>

#include "volume/rsxfile.h"

namespace quillon {

struct Run {
  Lbn first;
  Vbn count;
};

// Finds the runs that k blocks take, first fit from block 0: with cont one
// run of k, the first long enough; otherwise free runs in order until k are
// found.  At most `slots` runs in all (those already in *runs count).  0
// with the runs appended to *runs; -14 when the volume has too few free
// blocks (or no run long enough), -15 when more runs than `slots` are
// needed; or a read code.  Nothing is marked.
int FindRuns(Vbn k, bool cont, int slots, std::vector<Run>* runs);

// Marks every block of `runs` in use (free with `free`) in the bitmap held:
// 0 or a read code.  Nothing is written.
int MarkRuns(const std::vector<Run>& runs, bool free);

// A refused request: the bitmap held goes back to the volume's state, and
// the request's own code is returned.
int RefuseRequest(int code);

// Map words the first `count` extents of fil take when written (counted
// wide: an extent may be as long as the volume).
uint64_t MapWordsNeeded(const RSXFILE* fil, int count);

}  // namespace quillon

#endif  // QUILLON_VOLUME_FREE_RUNS_H_

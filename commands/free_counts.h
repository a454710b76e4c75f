// The counts F reports, for other readers of the mounted volume (the
// file-system mount's statfs): free blocks in the storage bitmap and file
// headers in use in the index bitmap.
#ifndef QUILLON_COMMANDS_FREE_COUNTS_H_
#define QUILLON_COMMANDS_FREE_COUNTS_H_

#include <cstdint>

namespace quillon {

// Each: 0 with the count set, or the code of a failed read.
int FreeBlocks(int64_t* bfree);
int UsedHeaders(int64_t* hused);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_FREE_COUNTS_H_

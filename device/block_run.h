// Runs of logical blocks read in one transfer, for readers that stream a
// file's extents (the file-system mount).  The same blocks RSXRLBN reads,
// only fewer transfers where the image keeps them in a row.
#ifndef QUILLON_DEVICE_BLOCK_RUN_H_
#define QUILLON_DEVICE_BLOCK_RUN_H_

#include <cstdint>

#include "device/blockdev.h"

namespace quillon {

// Reads blocks first .. first + count - 1 into buf (count * 512 bytes).
// 0, or the code of the first block that fails, as RSXRLBN gives it; buf
// is then undefined.
int ReadBlockRun(word ndrive, int dtype, Lbn first, uint32_t count, uint8_t* buf);

}  // namespace quillon

#endif  // QUILLON_DEVICE_BLOCK_RUN_H_

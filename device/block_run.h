// Many logical blocks in one transfer, where the medium allows it.
#ifndef QUILLON_DEVICE_BLOCK_RUN_H_
#define QUILLON_DEVICE_BLOCK_RUN_H_

#include <cstdint>

#include "device/blockdev.h"

namespace quillon {

// Reads blocks n .. n + count - 1 into buf in one transfer: on an image file
// whose blocks lie in logical order, and only as far as the image reaches.
// The number of blocks read (all of them, or 0 when the medium has no such
// transfer or it failed; the caller then reads block by block, as RSXRLBN
// reports a failing block by its own number).
uint32_t ReadBlockRun(int dtype, Lbn n, uint32_t count, uint8_t* buf);

}  // namespace quillon

#endif  // QUILLON_DEVICE_BLOCK_RUN_H_

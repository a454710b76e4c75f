#include "volume/vblock.h"

#include <cstring>

#include "device/codes.h"
#include "volume/mount.h"

namespace quillon {
namespace {
uint32_t g_epoch = 0;
}  // namespace

uint32_t VolumeEpoch() { return g_epoch; }
void NewVolumeEpoch() { ++g_epoch; }

int RSXRVB(RSXFILE* fil, word n) {
  if (n < 1 || n > fil->hibk) return kInvalidVbn;
  if (fil->vbn == n) return kOk;  // already held: no transfer
  word lbn = 0;
  if (!FindLbn(*fil, n, &lbn)) return kInvalidVbn;
  fil->vbn = 0;  // a failed read leaves nothing valid in the buffer
  int j = RSXRLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, fil->block);
  if (j != kOk) return j;
  fil->vbn = n;
  return kOk;
}

int RSXWVB(RSXFILE* fil, word n, const uint8_t* buf) {
  if (n > fil->hibk) return kInvalidVbn;
  if (n != 0) {
    if (buf != nullptr && buf != fil->block) std::memmove(fil->block, buf, kBlockSize);
    fil->vbn = n;
  }
  if (fil->vbn == 0) return kInvalidVbn;
  word lbn = 0;
  if (!FindLbn(*fil, fil->vbn, &lbn)) return kInvalidVbn;
  NewVolumeEpoch();
  return RSXWLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, fil->block);
}

}  // namespace quillon

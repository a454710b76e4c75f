#include "volume/vblock.h"

#include <cstring>

#include "device/codes.h"
#include "volume/mount.h"
#include "volume/read_ahead.h"

namespace quillon {
namespace {
uint32_t g_epoch = 0;
}  // namespace

uint32_t VolumeEpoch() { return g_epoch; }
void NewVolumeEpoch() { ++g_epoch; }

int RSXRVB(RSXFILE* fil, Vbn n) {
  if (n < 1 || n > fil->hibk) return kInvalidVbn;
  if (fil->vbn == n) return kOk;  // already held: no transfer
  Lbn lbn = 0;
  uint32_t run = 0;
  if (!MapRun(*fil, n, &lbn, &run)) return kInvalidVbn;
  fil->vbn = 0;  // a failed read leaves nothing valid in the buffer
  int j = ReadAhead(lbn, run, fil->block);
  if (j != kOk) return j;
  fil->vbn = n;
  return kOk;
}

int RSXWVB(RSXFILE* fil, Vbn n, const uint8_t* buf) {
  // The commands that write refuse such a volume before they start; this
  // is the one path every file-system write takes, so nothing slips past.
  const int refused = VolumeWriteRefusal();
  if (refused != kOk) return refused;
  if (n > fil->hibk) return kInvalidVbn;
  if (n != 0) {
    if (buf != nullptr && buf != fil->block) std::memmove(fil->block, buf, kBlockSize);
    fil->vbn = n;
  }
  if (fil->vbn == 0) return kInvalidVbn;
  Lbn lbn = 0;
  if (!FindLbn(*fil, fil->vbn, &lbn)) return kInvalidVbn;
  NewVolumeEpoch();
  return RSXWLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, fil->block);
}

}  // namespace quillon

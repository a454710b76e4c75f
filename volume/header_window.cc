#include "volume/header_window.h"

#include <algorithm>
#include <cstring>

#include "device/block_run.h"
#include "device/codes.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr uint32_t kWindowBlocks = 64;  // 32 KiB

struct Window {
  uint32_t epoch = 0;
  Lbn first = 0;
  uint32_t count = 0;  // 0: empty
  uint8_t data[kWindowBlocks * kBlockSize];
};
Window& TheWindow() {
  static auto* w = new Window;
  return *w;
}

// The last block read without the window, and when.
Lbn g_last = 0;
uint32_t g_last_epoch = 0;

// The blocks of the index file's extent that holds VBN v, from v on.
uint32_t RunFrom(Vbn v) {
  const RSXFILE& ix = rsxd.index;
  uint64_t covered = 0;
  const int n = std::clamp(ix.nrpt, 0, kMaxExtents);
  for (int i = 0; i < n; ++i) {
    if (covered + ix.rptc[i] >= v) return static_cast<uint32_t>(covered + ix.rptc[i] - v + 1);
    covered += ix.rptc[i];
  }
  return 0;
}

}  // namespace

int ReadIndexBlock(Vbn v, Lbn lbn, uint8_t* buf) {
  Window& w = TheWindow();
  const uint32_t now = VolumeEpoch();
  if (w.count != 0 && w.epoch == now && lbn >= w.first && lbn - w.first < w.count) {
    std::memcpy(buf, w.data + size_t{lbn - w.first} * kBlockSize, kBlockSize);
    return kOk;
  }
  const bool in_turn = g_last_epoch == now && lbn == g_last + 1;
  g_last = lbn;
  g_last_epoch = now;
  w.count = 0;
  if (in_turn) {
    const uint32_t want = std::min({kWindowBlocks, RunFrom(v), rsxd.index.hibk - v + 1});
    if (want > 1 && ReadBlockRun(rsxd.dtype, lbn, want, w.data) == want) {
      w.epoch = now;
      w.first = lbn;
      w.count = want;
      std::memcpy(buf, w.data, kBlockSize);
      return kOk;
    }
  }
  return RSXRLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, buf);
}

}  // namespace quillon

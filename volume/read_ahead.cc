#include "volume/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "device/blockdev.h"
#include "device/codes.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr uint32_t kRunBlocks = 64;  // 32 KiB
constexpr int kStreams = 3;

struct Stream {
  uint32_t epoch = 0;
  Lbn last = 0;        // the block read last in this stream
  Lbn first = 0;       // the run held: first .. first + count - 1
  uint32_t count = 0;  // 0: none
  uint64_t used = 0;   // when last used, for the choice of one to replace
  uint8_t data[kRunBlocks * kBlockSize];
};

Stream* Streams() {
  static auto* s = new Stream[kStreams];
  return s;
}
uint64_t g_clock = 0;

bool Holds(const Stream& s, Lbn lbn, uint32_t now) {
  return s.count != 0 && s.epoch == now && lbn >= s.first && lbn - s.first < s.count;
}

// The stream whose next block lbn is, or else the one used longest ago.
Stream& StreamFor(Lbn lbn, uint32_t now, bool* in_turn) {
  Stream* s = Streams();
  Stream* oldest = &s[0];
  for (int i = 0; i < kStreams; ++i) {
    if (s[i].epoch == now && s[i].last + 1 == lbn && s[i].used != 0) {
      *in_turn = true;
      return s[i];
    }
    if (s[i].used < oldest->used) oldest = &s[i];
  }
  *in_turn = false;
  return *oldest;
}

}  // namespace

bool MapRun(const RSXFILE& f, Vbn v, Lbn* lbn, uint32_t* run) {
  if (v < 1) return false;
  uint64_t covered = 0;
  const int n = std::clamp(f.nrpt, 0, kMaxExtents);
  for (int i = 0; i < n; ++i) {
    if (covered + f.rptc[i] >= v) {
      *lbn = static_cast<Lbn>(f.rptb[i] + (v - covered) - 1);
      const uint64_t end = std::min<uint64_t>(covered + f.rptc[i], f.hibk);
      *run = end >= v ? static_cast<uint32_t>(end - v + 1) : 0;
      return true;
    }
    covered += f.rptc[i];
  }
  return false;
}

int ReadAhead(Lbn lbn, uint32_t run, uint8_t* buf) {
  const uint32_t now = VolumeEpoch();
  Stream* all = Streams();
  for (int i = 0; i < kStreams; ++i) {
    Stream& s = all[i];
    if (!Holds(s, lbn, now)) continue;
    std::memcpy(buf, s.data + size_t{lbn - s.first} * kBlockSize, kBlockSize);
    s.last = lbn;
    s.used = ++g_clock;
    return kOk;
  }
  bool in_turn = false;
  Stream& s = StreamFor(lbn, now, &in_turn);
  s.epoch = now;
  s.last = lbn;
  s.used = ++g_clock;
  s.count = 0;
  const uint32_t want = std::min(kRunBlocks, run);
  // Only where the run is one transfer: on other media a read ahead would
  // cost a transfer per block the command may never ask for.
  int got = 0;
  if (in_turn && want > 1 && BlocksInOneTransfer(rsxd.dtype, lbn, static_cast<int>(want)) &&
      RSXRBLOCKS(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, static_cast<int>(want), s.data, &got) ==
          kOk) {
    s.first = lbn;
    s.count = want;
    std::memcpy(buf, s.data, kBlockSize);
    return kOk;
  }
  return RSXRLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, buf);
}

}  // namespace quillon

// The per-command cache of the storage bitmap.  The first bitmap block
// (VBN 2) lives where the mount put it, in the buffer of rsxd.bitmap, and is
// held while that buffer holds it; the others are read into buffers of their
// own when needed, a few at a time, and each block's free count is kept
// once it has been read, so that full blocks are passed over unread again.
// Volumes of one bitmap block therefore work as they always did, on that
// one buffer.
#include "volume/storage_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/layout.h"
#include "volume/mount.h"
#include "volume/rsxfile.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr int kMaxBitmapBlocks = scb::kMaxBitmapBlocks;
// Blocks other than the first held at once while none of them has changes
// not written; a block with changes is never let go before it is written.
constexpr size_t kHeldBlocks = 32;

// What the command knows of bitmap block i.
struct Info {
  int buf = -1;        // its buffer in g_pool, -1 when not held (the first: see Held)
  bool counted = false;  // free holds its count: it has been read this command
  bool dirty = false;
  uint32_t free = 0;   // set bits of the block when it was read, kept up to date
};

struct Buf {
  int block = -1;
  uint64_t used = 0;  // when last touched, to let go of the longest untouched
  alignas(2) uint8_t data[kBlockSize];
};

Info g_info[kMaxBitmapBlocks];
// The blocks with changes not written, each once: a volume of thousands of
// bitmap blocks is not searched for the few a request changes.
std::vector<int> g_dirty;
std::vector<std::unique_ptr<Buf>> g_pool;
uint64_t g_tick = 0;

// Bitmap blocks of the mounted volume: as many as its storage control block
// counts, of those the bitmap file holds after it.
int BitmapBlocks() {
  const int64_t held = int64_t{rsxd.bitmap.hibk} - 1;
  int64_t n = rsxd.nbitmap < held ? rsxd.nbitmap : held;
  if (n > kMaxBitmapBlocks) n = kMaxBitmapBlocks;
  return n < 1 ? 0 : static_cast<int>(n);
}

bool Held(int i) { return i == 0 ? rsxd.bitmap.vbn == scb::kBitmapVbn : g_info[i].buf >= 0; }

uint8_t* Data(int i) {
  if (i == 0) return rsxd.bitmap.block;
  Buf& b = *g_pool[static_cast<size_t>(g_info[i].buf)];
  b.used = ++g_tick;
  return b.data;
}

uint32_t CountFree(const uint8_t* b) {
  uint32_t n = 0;
  for (int i = 0; i < kBitmapWords; ++i) n += static_cast<uint32_t>(std::popcount(Word(b, i)));
  return n;
}

// The LBN of bitmap block i: 0 or -5 when the bitmap file does not map it.
int Where(int i, Lbn* lbn) {
  return FindLbn(rsxd.bitmap, static_cast<Vbn>(scb::kBitmapVbn + i), lbn) ? kOk : kInvalidVbn;
}

// A buffer for another block: a new one while fewer than kHeldBlocks are
// held, else the longest untouched of those without changes; a new one when
// every one has changes.
int FreeBuffer() {
  if (g_pool.size() >= kHeldBlocks) {
    int best = -1;
    for (size_t k = 0; k < g_pool.size(); ++k) {
      const Buf& b = *g_pool[k];
      if (b.block >= 0 && g_info[b.block].dirty) continue;
      if (best < 0 || b.used < g_pool[static_cast<size_t>(best)]->used) best = static_cast<int>(k);
    }
    if (best >= 0) {
      Buf& b = *g_pool[static_cast<size_t>(best)];
      if (b.block >= 0) g_info[b.block].buf = -1;
      b.block = -1;
      return best;
    }
  }
  g_pool.push_back(std::make_unique<Buf>());
  return static_cast<int>(g_pool.size() - 1);
}

// Brings bitmap block i into memory.
int Hold(int i) {
  if (Held(i)) return kOk;
  Info& s = g_info[i];
  int j;
  if (i == 0) {
    j = RSXRVB(&rsxd.bitmap, scb::kBitmapVbn);
  } else {
    Lbn lbn = 0;
    j = Where(i, &lbn);
    if (j != kOk) return j;
    const int k = FreeBuffer();
    Buf& b = *g_pool[static_cast<size_t>(k)];
    j = RSXRLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, b.data);
    if (j != kOk) return j;
    b.block = i;
    s.buf = k;
  }
  if (j != kOk) return j;
  s.dirty = false;
  s.counted = true;
  s.free = CountFree(Data(i));
  return kOk;
}

int Write(int i) {
  int j;
  if (i == 0) {
    j = RSXWVB(&rsxd.bitmap, 0, nullptr);
  } else {
    Lbn lbn = 0;
    j = VolumeWriteRefusal();
    if (j == kOk) j = Where(i, &lbn);
    if (j == kOk) {
      NewVolumeEpoch();
      j = RSXWLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, Data(i));
    }
  }
  if (j == kOk) g_info[i].dirty = false;
  return j;
}

// Forgets block i: not held, not counted, no changes.
void Forget(int i) {
  Info& s = g_info[i];
  if (s.buf >= 0) g_pool[static_cast<size_t>(s.buf)]->block = -1;
  s = Info{};
}

// The first bitmap block is searched whatever its count: callers may have
// changed its bits in the buffer directly.  The others are passed over
// unread when their count, once read, is 0.
bool NoneFree(int i) { return i != 0 && g_info[i].counted && g_info[i].free == 0; }

}  // namespace

void DropStorageBitmap() {
  for (Info& s : g_info) s = Info{};
  g_dirty.clear();
  if (g_pool.size() > kHeldBlocks) g_pool.resize(kHeldBlocks);
  for (auto& b : g_pool) b->block = -1;
}

uint32_t StorageEnd() {
  const uint64_t blocks = static_cast<uint64_t>(rsxd.mlbn) + 1;
  const uint64_t covered = static_cast<uint64_t>(BitmapBlocks()) * kBitsPerBitmapBlock;
  return static_cast<uint32_t>(blocks < covered ? blocks : covered);
}

int BlockIsFree(uint32_t b, bool* free) {
  const int i = static_cast<int>(b / kBitsPerBitmapBlock);
  const int j = Hold(i);
  if (j != kOk) return j;
  *free = TestBit(Data(i), b % kBitsPerBitmapBlock);
  return kOk;
}

int MarkBlock(uint32_t b, bool free) {
  const int i = static_cast<int>(b / kBitsPerBitmapBlock);
  const int j = Hold(i);
  if (j != kOk) return j;
  const unsigned bit = b % kBitsPerBitmapBlock;
  uint8_t* blk = Data(i);
  if (TestBit(blk, bit) == free) return kOk;
  SetBit(blk, bit, free);
  Info& s = g_info[i];
  if (free) ++s.free;
  else if (s.free > 0) --s.free;
  if (!s.dirty) g_dirty.push_back(i);
  s.dirty = true;
  return kOk;
}

namespace {

// The first block from b below stop, within bitmap block i, whose bit is set
// (free) when `free`, clear (in use) otherwise; stop when there is none.
uint32_t ScanBits(int i, uint32_t b, uint32_t stop, bool free) {
  const uint8_t* blk = Data(i);
  while (b < stop) {
    const unsigned bit = b % kBitsPerBitmapBlock;
    uint16_t w = Word(blk, bit / 16);
    if (!free) w = static_cast<uint16_t>(~w);
    const uint16_t ahead = static_cast<uint16_t>(w >> (bit % 16));
    if (ahead == 0) {  // nothing sought in the rest of this word
      b += 16 - bit % 16;
      continue;
    }
    b += static_cast<uint32_t>(std::countr_zero(ahead));
    return b < stop ? b : stop;
  }
  return stop;
}

}  // namespace

int NextFreeBlock(uint32_t from, uint32_t* at) {
  const uint32_t end = StorageEnd();
  uint32_t b = from;
  while (b < end) {
    const int i = static_cast<int>(b / kBitsPerBitmapBlock);
    const uint32_t next_block = static_cast<uint32_t>(i + 1) * kBitsPerBitmapBlock;
    if (NoneFree(i)) {
      b = next_block;
      continue;
    }
    const int j = Hold(i);
    if (j != kOk) return j;
    const uint32_t stop = next_block < end ? next_block : end;
    b = ScanBits(i, b, stop, true);
    if (b < stop) {
      *at = b;
      return kOk;
    }
  }
  return kDeviceFull;
}

int NextUsedBlock(uint32_t from, uint32_t limit, uint32_t* at) {
  const uint32_t end = limit < StorageEnd() ? limit : StorageEnd();
  uint32_t b = from;
  while (b < end) {
    const int i = static_cast<int>(b / kBitsPerBitmapBlock);
    const int j = Hold(i);
    if (j != kOk) return j;
    const uint32_t next_block = static_cast<uint32_t>(i + 1) * kBitsPerBitmapBlock;
    const uint32_t stop = next_block < end ? next_block : end;
    b = ScanBits(i, b, stop, false);
    if (b < stop) {
      *at = b;
      return kOk;
    }
  }
  *at = end;
  return kOk;
}

// Drops the blocks that no longer have changes from g_dirty.
void KeepDirty() {
  std::erase_if(g_dirty, [](int i) { return !g_info[i].dirty; });
}

int WriteStorageBitmap() {
  bool any = false;
  const int n = BitmapBlocks();
  // In ascending order, as the blocks stand in the bitmap file.
  std::sort(g_dirty.begin(), g_dirty.end());
  for (int i : g_dirty) {
    if (i >= n || !g_info[i].dirty) continue;
    any = true;
    const int j = Write(i);
    if (j != kOk) {
      KeepDirty();
      return j;
    }
  }
  KeepDirty();
  if (any || n == 0) return n == 0 ? kInvalidVbn : kOk;
  const int j = Hold(0);
  return j != kOk ? j : Write(0);
}

void UndoStorageBitmap() {
  for (int i : g_dirty)
    if (g_info[i].dirty) Forget(i);
  g_dirty.clear();
  // The first block is read again at once, as the volume holds it.
  Forget(0);
  rsxd.bitmap.vbn = 0;
  Hold(0);
}

}  // namespace quillon

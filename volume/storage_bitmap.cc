// The per-command cache of the storage bitmap.  The first bitmap block
// (VBN 2) lives where the mount put it, in the buffer of rsxd.bitmap, and is
// held while that buffer holds it; the others are read into blocks of their
// own when first needed and kept, each with its free count and whether it
// has changed.  Volumes of one bitmap block therefore work as they always
// did, on that one buffer.
#include "volume/storage_bitmap.h"

#include <bit>
#include <cstring>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/layout.h"
#include "volume/mount.h"
#include "volume/rsxfile.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr int kMaxBitmapBlocks = scb::kMaxBitmapBlocks;

struct Slot {
  bool held = false;  // (the first block: see Held)
  bool dirty = false;
  uint32_t free = 0;  // set bits of the block when it was read, kept up to date
};

alignas(2) uint8_t g_block[kMaxBitmapBlocks][kBlockSize];
Slot g_slot[kMaxBitmapBlocks];

// Bitmap blocks of the mounted volume: as many as its storage control block
// counts, of those the bitmap file holds after it.
int BitmapBlocks() {
  const int64_t held = int64_t{rsxd.bitmap.hibk} - 1;
  int64_t n = rsxd.nbitmap < held ? rsxd.nbitmap : held;
  if (n > kMaxBitmapBlocks) n = kMaxBitmapBlocks;
  return n < 1 ? 0 : static_cast<int>(n);
}

uint8_t* Data(int i) { return i == 0 ? rsxd.bitmap.block : g_block[i]; }

bool Held(int i) { return i == 0 ? rsxd.bitmap.vbn == scb::kBitmapVbn : g_slot[i].held; }

uint32_t CountFree(const uint8_t* b) {
  uint32_t n = 0;
  for (int i = 0; i < kBitmapWords; ++i) n += static_cast<uint32_t>(std::popcount(Word(b, i)));
  return n;
}

// The LBN of bitmap block i: 0 or -5 when the bitmap file does not map it.
int Where(int i, Lbn* lbn) {
  return FindLbn(rsxd.bitmap, static_cast<Vbn>(scb::kBitmapVbn + i), lbn) ? kOk : kInvalidVbn;
}

// Brings bitmap block i into memory.
int Hold(int i) {
  if (Held(i)) return kOk;
  Slot& s = g_slot[i];
  int j;
  if (i == 0) {
    j = RSXRVB(&rsxd.bitmap, scb::kBitmapVbn);
  } else {
    Lbn lbn = 0;
    j = Where(i, &lbn);
    if (j == kOk) j = RSXRLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, g_block[i]);
  }
  if (j != kOk) return j;
  s.held = true;
  s.dirty = false;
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
      j = RSXWLBN(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, g_block[i]);
    }
  }
  if (j == kOk) g_slot[i].dirty = false;
  return j;
}

// The first bitmap block is searched whatever its count: callers may have
// changed its bits in the buffer directly.  The others are passed over
// unread-through when their count is 0.
bool NoneFree(int i) { return i != 0 && g_slot[i].free == 0; }

}  // namespace

void DropStorageBitmap() {
  for (Slot& s : g_slot) s = Slot{};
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
  Slot& s = g_slot[i];
  if (free) ++s.free;
  else if (s.free > 0) --s.free;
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
    const int j = Hold(i);
    if (j != kOk) return j;
    const uint32_t next_block = static_cast<uint32_t>(i + 1) * kBitsPerBitmapBlock;
    if (NoneFree(i)) {
      b = next_block;
      continue;
    }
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

int WriteStorageBitmap() {
  bool any = false;
  const int n = BitmapBlocks();
  for (int i = 0; i < n; ++i) {
    if (!g_slot[i].dirty) continue;
    any = true;
    const int j = Write(i);
    if (j != kOk) return j;
  }
  if (any || n == 0) return n == 0 ? kInvalidVbn : kOk;
  const int j = Hold(0);
  return j != kOk ? j : Write(0);
}

void UndoStorageBitmap() {
  for (Slot& s : g_slot)
    if (s.dirty) s = Slot{};
  // The first block is read again at once, as the volume holds it.
  g_slot[0] = Slot{};
  rsxd.bitmap.vbn = 0;
  Hold(0);
}

}  // namespace quillon

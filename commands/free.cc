// F: free blocks and free file headers, counted over every block of the
// storage bitmap and of the index bitmap.
#include "commands/commands.h"
#include "commands/free_counts.h"
#include "commands/state.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/messages.h"
#include "device/blockdev.h"
#include "device/codes.h"
#include "platform/console.h"
#include "volume/bytes.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {

int nbits(int x) {
  int n = 0;
  for (int mask = 1; mask <= 0x8000; mask <<= 1)
    if (x & mask) ++n;
  return n;
}

namespace {

// Set bits of words 0 .. words - 1 of the bit string held in VBNs first,
// first + 1, ... of f, at most `blocks` of them; each block is read once.
// Each set bit j adds value(j).  0, or the code of a failed read.
template <typename Value>
int CountBits(RSXFILE* f, Vbn first, uint64_t blocks, uint64_t words, Value value,
              int64_t* count) {
  const uint64_t most = blocks * kBitmapWords;
  if (words > most) words = most;
  *count = 0;
  // The first block is read even when no word of it counts, as it always was.
  for (uint64_t b = 0; b == 0 || b * kBitmapWords < words; ++b) {
    const int j = RSXRVB(f, static_cast<Vbn>(first + b));
    if (j != kOk) return j;
    for (uint64_t i = b * kBitmapWords; i < words && i < (b + 1) * kBitmapWords; ++i) {
      const uint16_t w = Word(f->block, static_cast<size_t>(i - b * kBitmapWords));
      if (w == 0) continue;
      for (int bit = 0; bit < 16; ++bit)
        if (w & (1u << bit)) *count += value(i * 16 + bit);
    }
  }
  return kOk;
}

// Where VBN v of f lies, and how many blocks from there on lie in a row.
bool RunAt(const RSXFILE& f, Vbn v, Lbn* lbn, Vbn* left) {
  Vbn start = 1;
  for (int i = 0; i < f.nrpt; ++i) {
    if (v >= start && v - start < f.rptc[i]) {
      *lbn = f.rptb[i] + (v - start);
      *left = f.rptc[i] - (v - start);
      return true;
    }
    start += f.rptc[i];
  }
  return false;
}

// Set bits of words 0 .. words - 1 of the bit string held in VBNs first,
// first + 1, ... of f, at most `blocks` of them: CountBits at one bit per
// block, read in transfers of up to 128 blocks where the file's blocks lie
// in a row.
int CountSetBits(RSXFILE* f, Vbn first, uint64_t blocks, uint64_t words, int64_t* count) {
  constexpr int kChunk = 128;
  const uint64_t most = blocks * kBitmapWords;
  if (words > most) words = most;
  *count = 0;
  std::vector<uint8_t> buf(static_cast<size_t>(kChunk) * kBlockSize);
  // The first block is read even when no word of it counts, as it always was.
  for (uint64_t b = 0; b == 0 || b * kBitmapWords < words;) {
    Lbn lbn = 0;
    Vbn left = 0;
    if (!RunAt(*f, static_cast<Vbn>(first + b), &lbn, &left)) return kInvalidVbn;
    const uint64_t wanted = (words - std::min(words, b * kBitmapWords) + kBitmapWords - 1) / kBitmapWords;
    const int n = static_cast<int>(std::min<uint64_t>({uint64_t{kChunk}, left, std::max<uint64_t>(wanted, 1)}));
    int done = 0;
    const int j = RSXRBLOCKS(static_cast<word>(rsxd.drive), rsxd.dtype, lbn, n, buf.data(), &done);
    if (j != kOk) return j;
    const uint64_t from = b * kBitmapWords;
    const uint64_t to = std::min(words, (b + static_cast<uint64_t>(n)) * kBitmapWords);
    uint64_t i = from;
    // 512 bits at a time; runs of free or used blocks, most of a bitmap,
    // skip the count.
    for (; i + 32 <= to; i += 32) {
      uint64_t w[8];
      std::memcpy(w, &buf[(i - from) * 2], sizeof w);
      uint64_t all = ~uint64_t{0}, any = 0;
      for (uint64_t x : w) {
        all &= x;
        any |= x;
      }
      if (all == ~uint64_t{0}) *count += 512;
      else if (any != 0)
        for (uint64_t x : w) *count += std::popcount(x);
    }
    for (; i < to; ++i) *count += std::popcount(static_cast<unsigned>(Word(buf.data(), static_cast<size_t>(i - from))));
    b += static_cast<uint64_t>(n);
  }
  return kOk;
}

}  // namespace

// Headers in use: the bits of files 1 .. fmax, counted in whole words, in
// the index bitmap's h_ibsz blocks (at least the first, whatever it says).
int UsedHeaders(int64_t* hused) {
  const uint64_t blocks = rsxd.ibsz > 1 ? rsxd.ibsz : 1;
  return CountBits(&rsxd.index, kIndexBitmapVbn, blocks, (rsxd.fmax + 15u) / 16u,
                   [](uint64_t) { return 1; }, hused);
}

// Free blocks: the bits of the volume's clusters, counted in whole words, in
// its n bitmap blocks.  With one block per bit a set bit past the volume in
// the last word counts as well; a larger cluster counts only its blocks
// within the volume.  (A size of 0 counts as 2^32 blocks, the highest LBN
// having wrapped round: the whole bitmap is counted.)
int FreeBlocks(int64_t* bfree) {
  const uint64_t size = uint64_t{rsxd.mlbn} + 1;
  const uint64_t c = rsxd.cluster > 1 ? rsxd.cluster : 1;
  const uint64_t clusters = (size + c - 1) / c;
  const uint64_t words = (clusters - 1) / 16 + 1;
  const uint64_t blocks = static_cast<uint64_t>(rsxd.nbitmap);
  if (c == 1) return CountSetBits(&rsxd.bitmap, scb::kBitmapVbn, blocks, words, bfree);
  return CountBits(&rsxd.bitmap, scb::kBitmapVbn, blocks, words,
                   [&](uint64_t j) -> int64_t {
                     const uint64_t first = j * c;
                     if (first >= size) return 0;
                     return static_cast<int64_t>(size - first < c ? size - first : c);
                   },
                   bfree);
}

namespace {

long long Shown(int64_t v) { return static_cast<long long>(v); }

}  // namespace

void RSX_FREE(int dev, int dtype) {
  const char devnm = HeadingLetter(dev, dtype);
  int64_t hused = 0, bfree = 0;
  int j = RSXINIT(static_cast<word>(dev), dtype);
  if (j == kOk) j = UsedHeaders(&hused);
  if (j == kOk) j = FreeBlocks(&bfree);
  if (j != kOk) {
    ConFail(msg1);
    RSXERROR(j);
    return;
  }
  // The used counts are derived: a bitmap that marks more than the volume
  // declares shows a negative count.
  const int64_t hfree = int64_t{rsxd.fmax} - hused;
  const int64_t total = static_cast<Lbn>(rsxd.mlbn + 1);
  const int64_t bused = total - bfree;
  ConPrintf("\t\t\t RSX-11M diskette %c: \n", devnm);
  ConPrintf("%6lld.  blocks are free,       %6lld.  blocks  used out of %6lld.\n", Shown(bfree),
            Shown(bused), Shown(total));
  ConPrintf("%6lld.  file headers are free, %6lld.  headers used out of %6lld.\n", Shown(hfree),
            Shown(hused), Shown(rsxd.fmax));
}

}  // namespace quillon

// F: free blocks and free file headers, counted from the first block of the
// storage bitmap and of the index bitmap.
#include "commands/commands.h"
#include "commands/state.h"

#include <cstdint>

#include "commands/messages.h"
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

// Set bits of the first `words` words of a bitmap block.  A volume that
// declares more than one block's worth is counted over the one block only.
uint16_t CountBits(const uint8_t* block, unsigned words) {
  if (words > static_cast<unsigned>(kBitmapWords)) words = kBitmapWords;
  uint16_t n = 0;
  for (unsigned i = 0; i < words; ++i) n = static_cast<uint16_t>(n + nbits(Word(block, i)));
  return n;
}

// The counts are 16-bit quantities and print as such: a volume whose bitmap
// marks more than it declares shows a negative count.
int Shown(uint16_t v) { return static_cast<int16_t>(v); }

}  // namespace

void RSX_FREE(int dev, int dtype) {
  const char devnm = HeadingLetter(dev, dtype);
  int j = RSXINIT(static_cast<word>(dev), dtype);
  if (j == 0) j = RSXRVB(&rsxd.index, kIndexBitmapVbn);
  if (j != 0) {
    ConFail(msg1);
    RSXERROR(j);
    return;
  }
  uint16_t hused = CountBits(rsxd.index.block, (rsxd.fmax + 15u) / 16u);
  uint16_t hfree = static_cast<uint16_t>(rsxd.fmax - hused);
  uint16_t bfree = CountBits(rsxd.bitmap.block, rsxd.mlbn / 16u + 1u);
  uint16_t total = static_cast<uint16_t>(rsxd.mlbn + 1);
  uint16_t bused = static_cast<uint16_t>(total - bfree);
  ConPrintf("\t\t\t RSX-11M diskette %c: \n", devnm);
  ConPrintf("%6d.  blocks are free,       %6d.  blocks  used out of %6d.\n", Shown(bfree),
            Shown(bused), Shown(total));
  ConPrintf("%6d.  file headers are free, %6d.  headers used out of %6d.\n", Shown(hfree),
            Shown(hused), Shown(rsxd.fmax));
}

}  // namespace quillon

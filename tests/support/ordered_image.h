// Image files in a diskette's physical sector order, made for tests from a
// volume in logical order and turned back into one, independently of the
// block device: only the pure mapping of device/sector_order.h is shared.
#ifndef QUILLON_TESTS_SUPPORT_ORDERED_IMAGE_H_
#define QUILLON_TESTS_SUPPORT_ORDERED_IMAGE_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "device/sector_order.h"

namespace quillon {

// The RX-50 table by its rule: position s on logical track t is sector
// ((2s + [s >= 5] + 2 (t mod 5)) mod 10) + 1.
struct Rx50Sectors {
  int sect[50];
  Rx50Sectors() {
    for (int n = 0; n < 50; ++n) {
      const int t = n / 10, s = n % 10;
      sect[n] = (2 * s + (s >= 5 ? 1 : 0) + 2 * (t % 5)) % 10 + 1;
    }
  }
};

// Copies logical block `block` between `logical` (its 512 bytes at
// block * 512) and its pieces in `image`, in either direction.
inline void MoveBlock(SectorOrder order, uint32_t block, std::vector<uint8_t>& logical,
                      std::vector<uint8_t>& image, bool to_image) {
  static const Rx50Sectors rx50;
  const BlockPieces p = PiecesOfBlock(order, block, rx50.sect);
  uint32_t at = 0;
  for (int k = 0; k < p.count; ++k) {
    uint8_t* l = logical.data() + size_t{block} * 512 + at;
    uint8_t* i = image.data() + p.piece[k].offset;
    if (to_image) {
      std::memcpy(i, l, p.piece[k].length);
    } else {
      std::memcpy(l, i, p.piece[k].length);
    }
    at += p.piece[k].length;
  }
}

// An image in `order` holding the blocks of `logical` (as many as the order
// has; blocks past the end of `logical` are zeros), the rest of it (track 0
// of an RX01 or RX02) filled with `fill`.
inline std::vector<uint8_t> Scatter(SectorOrder order, std::vector<uint8_t> logical, uint8_t fill = 0) {
  logical.resize(size_t{OrderBlocks(order)} * 512, 0);
  std::vector<uint8_t> image(OrderImageBytes(order), fill);
  for (uint32_t b = 0; b < OrderBlocks(order); ++b) MoveBlock(order, b, logical, image, true);
  return image;
}

// The volume an image in `order` holds, in logical order.
inline std::vector<uint8_t> Gather(SectorOrder order, std::vector<uint8_t> image) {
  std::vector<uint8_t> logical(size_t{OrderBlocks(order)} * 512);
  image.resize(OrderImageBytes(order), 0);
  for (uint32_t b = 0; b < OrderBlocks(order); ++b) MoveBlock(order, b, logical, image, false);
  return logical;
}

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_ORDERED_IMAGE_H_

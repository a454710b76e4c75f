// Whether a block is the home block of a Files-11 ODS-1 volume: the test by
// which V tells an RX-50 diskette's raw dump from an image in logical order
// (the block device, which knows no structure, is handed it).
#ifndef QUILLON_COMMANDS_HOMEBLOCK_H_
#define QUILLON_COMMANDS_HOMEBLOCK_H_

#include <cstdint>

namespace quillon {

// True when both checksums of the 512-byte `block` hold, its structure
// level is 1.1 or 1.2 and its format text reads "DECFILE11A".  A block of
// zeros satisfies the checksums and nothing else, so the two other fields
// are what make the test sound.
bool IsHomeBlock(const uint8_t* block);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_HOMEBLOCK_H_

#include "commands/homeblock.h"

#include <cstring>

#include "volume/bytes.h"
#include "volume/layout.h"

namespace quillon {
namespace {

// Structure levels of ODS-1: 1.1, and 1.2 as later RSX-11M-PLUS versions
// write it.
constexpr uint16_t kLevel11 = 0x0101;
constexpr uint16_t kLevel12 = 0x0102;
constexpr char kFormat[] = "DECFILE11A";  // blank-padded to 12 on the volume

}  // namespace

bool IsHomeBlock(const uint8_t* block) {
  if (SumWords(block, home::kChk1Words) != Get16(block, home::kChk1)) return false;
  if (SumWords(block, home::kChk2Words) != Get16(block, home::kChk2)) return false;
  const uint16_t level = Get16(block, home::kVlev);
  if (level != kLevel11 && level != kLevel12) return false;
  return std::memcmp(block + home::kFormatText, kFormat, sizeof kFormat - 1) == 0;
}

}  // namespace quillon

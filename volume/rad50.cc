// Not built yet.
#include "volume/rad50.h"

namespace quillon {

void ascr50(uint16_t, const char*, uint16_t*) {}
void r50toa(char*, const uint16_t*, uint16_t) {}
void DecodeName(const uint8_t*, int, int, char* out) { out[0] = 0; }

}  // namespace quillon

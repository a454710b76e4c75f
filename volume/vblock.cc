// Not built yet.
#include "volume/vblock.h"

namespace quillon {

int RSXRVB(RSXFILE*, word) { return -5; }
int RSXWVB(RSXFILE*, word, const uint8_t*) { return -5; }

}  // namespace quillon

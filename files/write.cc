// Not built yet.
#include "files/records.h"

namespace quillon {

int RSXWRITE(RSXFILE*, const uint8_t*, word) { return -14; }

}  // namespace quillon

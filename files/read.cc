// Not built yet.
#include "files/records.h"

namespace quillon {

int RSXREAD(RSXFILE*, uint8_t*, word, word*) { return -6; }

}  // namespace quillon

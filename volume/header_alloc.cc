// Not built yet.
#include "volume/header_alloc.h"

namespace quillon {

int RSXGTHD(word*) { return -13; }
int RSXFRHD(word) { return -17; }
void RSXINIHD(RSXFILE*, uint8_t*) {}
int RSXSETHD(RSXFILE*, uint8_t*) { return 0; }

}  // namespace quillon

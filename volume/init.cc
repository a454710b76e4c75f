// Not built yet.
#include "volume/init.h"

namespace quillon {

void RSXINID(int, int, const char*) {}

}  // namespace quillon

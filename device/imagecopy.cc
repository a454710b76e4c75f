// Not built yet.
#include "device/imagecopy.h"

namespace quillon {

void DC_RSXDOS(int, int, const char*) {}
void DC_DOSRSX(int, int, const char*) {}

}  // namespace quillon

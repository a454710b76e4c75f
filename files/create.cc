// Not built yet.
#include "files/create.h"

namespace quillon {

int RSX_CREATE(RSXFILE*) { return -8; }

}  // namespace quillon

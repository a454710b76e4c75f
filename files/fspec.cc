// Not built yet.
#include "files/fspec.h"

namespace quillon {

int RSX_FSPEC(const char*, char*, char*, char*, char*, int*, int*) { return -8; }
int RSX_TWCD(const char*, const char*) { return 0; }

}  // namespace quillon

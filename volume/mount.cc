// Not built yet.
#include "volume/mount.h"

namespace quillon {

QUILLON rsxd;
int RSXINIT(word, int) { return -3; }
int RSX_RDHD(word, RSXFILE*) { return -3; }
word MapVbn(const RSXFILE&, word) { return 0; }

}  // namespace quillon

// Not built yet.
#include "volume/block_alloc.h"

namespace quillon {

int RSXEXTF(RSXFILE*, word, word) { return -14; }
int RSXEXTD(RSXFILE*, word) { return -14; }
int RSXTRKF(RSXFILE*) { return 0; }

}  // namespace quillon

// Block allocation, extension and truncation through the storage bitmap.
#ifndef QUILLON_VOLUME_BLOCK_ALLOC_H_
#define QUILLON_VOLUME_BLOCK_ALLOC_H_

#include "volume/rsxfile.h"

namespace quillon {

int RSXEXTF(RSXFILE* fil, word k, word cont);
int RSXEXTD(RSXFILE* fil, word k);
int RSXTRKF(RSXFILE* fil);

}  // namespace quillon

#endif  // QUILLON_VOLUME_BLOCK_ALLOC_H_

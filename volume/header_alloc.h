// File-header allocation: taking, freeing, filling and finishing headers.
#ifndef QUILLON_VOLUME_HEADER_ALLOC_H_
#define QUILLON_VOLUME_HEADER_ALLOC_H_

#include "volume/rsxfile.h"

namespace quillon {

int RSXGTHD(word* fid);
int RSXFRHD(word fid);
void RSXINIHD(RSXFILE* f, uint8_t* h);
int RSXSETHD(RSXFILE* fil, uint8_t* headb);

}  // namespace quillon

#endif  // QUILLON_VOLUME_HEADER_ALLOC_H_

// Volume initialisation (the I command).
#ifndef QUILLON_VOLUME_INIT_H_
#define QUILLON_VOLUME_INIT_H_

namespace quillon {

void RSXINID(int dev, int dtype, const char* mxf);

}  // namespace quillon

#endif  // QUILLON_VOLUME_INIT_H_

// Whole-volume copies between the current device and a host image file.
#ifndef QUILLON_DEVICE_IMAGECOPY_H_
#define QUILLON_DEVICE_IMAGECOPY_H_

namespace quillon {

// C/D: copies the volume into host file p.
void DC_RSXDOS(int dev, int dtype, const char* p);
// R/D: copies host file p onto the volume.
void DC_DOSRSX(int dev, int dtype, const char* p);

}  // namespace quillon

#endif  // QUILLON_DEVICE_IMAGECOPY_H_

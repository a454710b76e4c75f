// Whole-volume copies between the current device and a host image file.
// `p` is the host name upper-cased, as printed; `p_typed`, when not null, the
// same name as the user typed it, by which the file is looked up.
#ifndef QUILLON_DEVICE_IMAGECOPY_H_
#define QUILLON_DEVICE_IMAGECOPY_H_

namespace quillon {

// C/D: copies the volume into host file p.
void DC_RSXDOS(int dev, int dtype, const char* p, const char* p_typed = nullptr);
// R/D: copies host file p onto the volume.
void DC_DOSRSX(int dev, int dtype, const char* p, const char* p_typed = nullptr);

}  // namespace quillon

#endif  // QUILLON_DEVICE_IMAGECOPY_H_

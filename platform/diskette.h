// Raw diskette sectors, standing in for the BIOS diskette service.
//
// Drive n is /dev/fd<n>.  Sector (c, h, s) is at byte
// ((c * heads + h) * sectors + s - 1) * 512 of the device.  The user sets the
// drive's format beforehand (setfdprm); the program changes no drive
// parameters.  Results are BIOS status bytes: 0 success, 128 no such device
// or no medium (time out), 3 write to a read-only medium, 4 any other failure.
#ifndef QUILLON_PLATFORM_DISKETTE_H_
#define QUILLON_PLATFORM_DISKETTE_H_

#include <cstdint>

namespace quillon {

constexpr int kBiosOk = 0;
constexpr int kBiosWriteProtected = 3;
constexpr int kBiosSectorNotFound = 4;
constexpr int kBiosTimeOut = 128;

struct Geometry {
  int heads;
  int sectors;  // sectors per track
};

class Diskette {
 public:
  virtual ~Diskette() = default;
  virtual int Reset(int drive) = 0;
  virtual int ReadSector(int drive, const Geometry& g, int cyl, int head,
                         int sect, uint8_t* buf512) = 0;
  virtual int WriteSector(int drive, const Geometry& g, int cyl, int head,
                          int sect, const uint8_t* buf512) = 0;
};

Diskette& Floppy();
// Installs `d` (not owned); nullptr reinstalls the host diskettes.
void SetDiskette(Diskette* d);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_DISKETTE_H_

// Raw diskette sectors, standing in for the BIOS diskette service.
//
// Drive n is /dev/fd<n>.  Sector (c, h, s) is at byte
// ((c * heads + h) * sectors + s - 1) * 512 of the device.  The user sets the
// drive's format beforehand (setfdprm); the program changes no drive
// parameters.  Results are BIOS status bytes: 0 success, 128 no such device
// or no medium (time out), 3 write to a read-only medium, 4 any other failure.
//
// As the BIOS service does, every transfer reaches the medium itself: the
// device is opened for direct, synchronous transfers (O_DIRECT, O_SYNC), so
// a read never comes from a copy the system keeps and a write has reached
// the medium, or reported its failure, when it returns.  Where the device
// takes no direct transfers, it is opened synchronous only and the system's
// buffers of it are dropped whenever it is opened.  The shell closes every
// drive before each command (ReleaseDrives), so each command opens it anew
// and reads the diskette that is in the drive then.
#ifndef QUILLON_PLATFORM_DISKETTE_H_
#define QUILLON_PLATFORM_DISKETTE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

constexpr int kBiosOk = 0;
constexpr int kBiosWriteProtected = 3;
constexpr int kBiosSectorNotFound = 4;
constexpr int kBiosTimeOut = 128;

// Direct transfers need their buffer aligned; this alignment serves every
// device (the memory page).  The block device's transfer buffer has it, so
// that its sectors go to the medium without another copy.
constexpr size_t kDiskBufferAlign = 4096;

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

// Closes every host drive that is open; the next transfer opens it afresh.
void ReleaseDrives();

// ---- Seams of the host diskettes, for tests ----

// The system calls behind the host diskettes.  A test installs its own to see
// the flags a drive is opened with and when its buffers are dropped.
struct DriveCalls {
  int (*open)(const char* path, int flags);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t offset);
  // Drops what the system holds of the device in memory.
  void (*drop_buffers)(int fd);
  int (*close)(int fd);
};
// Installs `calls` (not owned); nullptr reinstalls the system's.  Drives
// open at that moment are closed first.
void SetDriveCalls(const DriveCalls* calls);

// Points drive `drive` at the device node `node` (a test's loop device); an
// empty `node` gives the drive back its /dev/fd<n>.
void SetDriveNode(int drive, const std::string& node);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_DISKETTE_H_

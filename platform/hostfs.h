// Host files and devices in binary mode, standing in for the DOS file
// services, and the seam (HostFs) through which the program opens them and
// searches directories.  How DOS names find host files is
// platform/hostnames.h; text mode is platform/textstream.h.
//  - CON is the console, NUL discards, PRN and LPT1 are /dev/lp0, LPT2 is
//    /dev/lp1.
//  - No file opened for writing may be the connected image file: such an open
//    fails as any other open failure does (see SetConnectedImage).
//  - Handles translate nothing.
#ifndef QUILLON_PLATFORM_HOSTFS_H_
#define QUILLON_PLATFORM_HOSTFS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quillon {

// The longest host path Linux takes (PATH_MAX without the terminator).
constexpr size_t kHostPathMax = 4095;

// A file handle in binary mode, or a character device.  Closed on destruction.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Bytes transferred, or -1 on error.
  virtual long Read(void* buf, size_t n) = 0;
  virtual long Write(const void* buf, size_t n) = 0;
  // Positioned transfers (the current position is not used or moved).
  virtual long ReadAt(uint64_t offset, void* buf, size_t n) = 0;
  virtual long WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
  // Seek from the start; false on failure.
  virtual bool Seek(uint64_t offset) = 0;
  // Size in bytes (seek to the end), -1 on failure.
  virtual int64_t Size() = 0;
  // Sets the modification time of a regular file to local time `t`; false
  // (and nothing changed) for devices, pipes and times that do not exist.
  virtual bool SetModified(const LocalTime&) { return false; }
  // Makes a regular file exactly `bytes` long (cut off, or extended with
  // zeros); false, nothing changed, for devices and on failure.
  virtual bool Resize(uint64_t) { return false; }
  // Whether Resize can succeed: a regular file, not a device.
  virtual bool Resizable() { return false; }
  // Removes the regular file this handle created (OpenMode::kCreate), so
  // that a copy that failed leaves nothing; false (and nothing removed) for
  // any other handle.  The handle may still be written, to no effect.
  virtual bool Discard() { return false; }
  // The descriptor of a file of the host's own, for transfers the kernel
  // makes between descriptors and for a helper process to share; -1 for the
  // console, devices of this program and files held in memory.
  virtual int Descriptor() const { return -1; }
};

// A host file on the open descriptor `fd`, which it then owns.
std::unique_ptr<HostFile> HostFileOnDescriptor(int fd);

enum class OpenMode {
  kRead,           // existing file, read only
  kReadWrite,      // existing file, read and write
  kWriteExisting,  // existing file, write only, never created (existence test)
  kCreate,         // create or truncate, write only, readable and writable
};

// One regular file of a host directory as the directory search delivers it.
struct FoundFile {
  std::string name;       // the host name upper-cased, e.g. "README.TXT"
  uint32_t size;          // bytes
  std::string host_path;  // the real host path, for opening
  bool has_modified = false;
  LocalTime modified{};   // the modification time, local
};

class HostFs {
 public:
  virtual ~HostFs() = default;
  // Opens a DOS name (a file or a device); nullptr on failure.
  virtual std::unique_ptr<HostFile> Open(std::string_view dos_name,
                                         OpenMode mode) = 0;
  // Opens a file that Find() delivered, by its real host name.
  virtual std::unique_ptr<HostFile> OpenFound(const FoundFile& f,
                                              OpenMode mode) = 0;
  // The regular files (any name, below 4 GiB) of the directory `dos_dir`
  // ("" = current directory; otherwise a directory path that may end in "\"
  // or "/"), upper-cased, in byte order of the upper-cased names.  An invalid
  // or missing directory gives none.
  virtual std::vector<FoundFile> Find(std::string_view dos_dir) = 0;
  // The subdirectories of `dos_dir`, by their names as they are, in byte
  // order.  (A file system without directories answers none.)
  virtual std::vector<std::string> FindDirectories(std::string_view dos_dir) {
    (void)dos_dir;
    return {};
  }
  // Creates directory `dos_dir` and those above it that are missing, each
  // by its name as given; true when it exists as a directory afterwards.
  virtual bool MakeDirectories(std::string_view dos_dir) {
    return IsDirectory(dos_dir);
  }
  // True when `dos_name` names an existing directory.  (A file system without
  // directories, as a test may install, answers false.)
  virtual bool IsDirectory(std::string_view dos_name) {
    (void)dos_name;
    return false;
  }
  // Why the last Open or OpenFound failed, as the system said it (an errno
  // value: ENOENT, EACCES, ...); 0 when it did not fail or no reason is
  // known (the program's own refusals, a file system a test installed).
  virtual int OpenError() const { return 0; }
};

HostFs& Fs();
// Installs `fs` (not owned); nullptr reinstalls the host file system.
void SetFs(HostFs* fs);

// Names the connected image file (nullptr: none).  Opens for writing
// (kWriteExisting, kCreate) of that same file fail from then on.
void SetConnectedImage(const HostFile* image);
// The same for the file now at host path `path` (a capture written back
// takes the place of the file that was connected).
void SetConnectedImagePath(const std::string& path);

// With options, the existence test (kWriteExisting) sees regular files only,
// and never standard output: a pipe or a device (/dev/null) holds nothing to
// overwrite, and /dev/stdout is where the caller wants the data, so writing
// to one asks no question.  Off by default.
void SetExistenceTestFilesOnly(bool on);
// Standard output as a host file, for data a command writes there itself
// (C to "-"): appended to as it stands, nothing truncated.  The console's own
// text goes to standard error from then on (ConStandardOutputTaken).
std::unique_ptr<HostFile> OpenStandardOutput();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_HOSTFS_H_

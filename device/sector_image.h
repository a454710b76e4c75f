// Diskette captures that keep sectors by their IDs, ImageDisk (.IMD) and
// Teledisk (.TD0, with or without its advanced compression), read and
// written through libdsk.  A capture is presented as the plain file of its
// sectors in physical order, track by track, head 0 before head 1, sectors
// by ascending ID, each at its place: a capture of an RX01, an RX02 or an
// RX-50 is then exactly the image simulators keep of that diskette, and the
// block device finds every logical block through the diskette's own sector
// order (device/sector_order.h); a capture of another format is read in
// sequence.  The geometry and sector size are the capture's own.
//
// A sector the capture marks unreadable, or does not hold, fails the
// transfer as a diskette reports a sector it cannot find.  ImageDisk
// captures are written back: changes are kept in a work copy and put in
// the capture's place, whole (through a new file beside it, renamed over
// it), when Commit is called; until then the capture is untouched.
// Teledisk captures are only read.
#ifndef QUILLON_DEVICE_SECTOR_IMAGE_H_
#define QUILLON_DEVICE_SECTOR_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostfs.h"
#include "platform/temp_file.h"

struct dsk_driver;

namespace quillon {

enum class CaptureFormat { kNone, kImageDisk, kTeledisk };

// The format the first `n` bytes of a file show ("IMD ", "TD" or "td").
CaptureFormat SniffCapture(const uint8_t* head, size_t n);
const char* CaptureName(CaptureFormat f);  // "ImageDisk", "Teledisk"

class SectorImage : public HostFile {
 public:
  // Reads the capture held by `source` into a work copy in the temporary
  // directory and opens that with libdsk; the capture itself is never
  // opened by libdsk.  With a `commit_path` (ImageDisk only, in a directory
  // the program may write) Commit puts the work copy in place of that
  // file; without one the image is only read.  nullptr and the
  // reason in `error` when the capture cannot be read or its geometry is
  // none a volume can lie on.
  static std::unique_ptr<SectorImage> Open(HostFile& source, CaptureFormat format,
                                           const std::string& commit_path, std::string* error);
  ~SectorImage() override;

  CaptureFormat format() const { return format_; }
  bool writable() const { return !commit_path_.empty(); }
  const std::string& commit_path() const { return commit_path_; }
  // The status of the last transfer: 0, or the diskette status of a sector
  // that was not found or not readable.
  int failed_status() const { return failed_status_; }
  // Puts the changes since the last commit in place of the capture; true
  // when there were none.
  bool Commit(std::string* error);

  long Read(void* buf, size_t n) override;
  long Write(const void* buf, size_t n) override;
  long ReadAt(uint64_t offset, void* buf, size_t n) override;
  long WriteAt(uint64_t offset, const void* buf, size_t n) override;
  bool Seek(uint64_t offset) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_); }

 private:
  struct Geometry;
  SectorImage() = default;
  bool OpenDriver(std::string* error);
  bool ReplaceCapture(std::string* error);
  bool Transfer(uint64_t sector, uint8_t* data, bool write);
  bool LearnGeometry(std::string* error);

  CaptureFormat format_ = CaptureFormat::kNone;
  std::string commit_path_;
  dsk_driver* drv_ = nullptr;
  std::unique_ptr<TempFile> work_;
  std::unique_ptr<Geometry> geometry_;
  std::vector<uint8_t> sector_;
  uint64_t bytes_ = 0;
  uint64_t pos_ = 0;
  int failed_status_ = 0;
  bool pending_ = false;  // a commit failed: the work copy holds changes
};

// The status of a failed transfer on `f`: that of the sector a capture
// could not transfer, or -1 (an invalid block) for every other file.
int FailedTransferStatus(const HostFile* f);

}  // namespace quillon

#endif  // QUILLON_DEVICE_SECTOR_IMAGE_H_

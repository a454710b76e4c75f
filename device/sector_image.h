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
// libdsk runs only in the helper program (platform/helper.h): on opening it
// reads every sector of the capture into a temporary file of that plain
// form, and notes the sectors it could not read; on writing back it writes
// the sectors changed in that file into a copy of the capture, whose other
// records stay as they are.  Its readers are not made for hostile files; a
// fault in one ends the helper, never the program.
//
// A sector the capture marks unreadable, or does not hold, fails the
// transfer as a diskette reports a sector it cannot find.  ImageDisk
// captures are written back: changes are kept in the temporary file and
// put in the capture's place, whole (through a new file beside it, renamed
// over it), when Commit is called; until then the capture is untouched.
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

namespace quillon {

enum class CaptureFormat { kNone, kImageDisk, kTeledisk };

// The format the first `n` bytes of a file show ("IMD ", "TD" or "td").
CaptureFormat SniffCapture(const uint8_t* head, size_t n);
const char* CaptureName(CaptureFormat f);  // "ImageDisk", "Teledisk"

// Where the sectors of a capture lie: cylinders, heads, sectors per track,
// their size and the lowest sector ID.
struct CaptureGeometry {
  unsigned cylinders = 0, heads = 0, sectors = 0, size = 0, base = 0;
  uint64_t Sectors() const { return uint64_t{cylinders} * heads * sectors; }
};

// The geometry and one mark ('1' or '0') by sector, as the helper hands
// them over: "cylinders heads sectors size base\n" and the marks.
std::string EncodeCaptureLayout(const CaptureGeometry& g, const std::vector<bool>& sectors);
bool DecodeCaptureLayout(const std::string& s, CaptureGeometry* g, std::vector<bool>* sectors);

class SectorImage : public HostFile {
 public:
  // Reads the capture held by `source` (copied into a temporary file
  // first; the capture itself is never opened by libdsk).  With a
  // `commit_path` (ImageDisk only, in a directory the program may write)
  // Commit puts the changes in place of that file; without one the image
  // is only read.  nullptr and the reason in `error` when the capture
  // cannot be read or its geometry is none a volume can lie on.
  static std::unique_ptr<SectorImage> Open(HostFile& source, CaptureFormat format,
                                           const std::string& commit_path, std::string* error);

  CaptureFormat format() const { return format_; }
  bool writable() const { return !commit_path_.empty(); }
  const std::string& commit_path() const { return commit_path_; }
  const CaptureGeometry& geometry() const { return geometry_; }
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
  int64_t Size() override { return static_cast<int64_t>(geometry_.Sectors() * geometry_.size); }

 private:
  SectorImage() = default;
  bool ReadSectors(std::string* error);
  bool WriteCapture(TempFile& next, std::string* error);
  // Whether every sector that holds bytes [offset, offset + n) is there;
  // if not, the failed status is set.
  bool Present(uint64_t offset, size_t n);

  CaptureFormat format_ = CaptureFormat::kNone;
  std::string commit_path_;
  std::unique_ptr<TempFile> capture_;  // the capture as opened
  std::unique_ptr<TempFile> sectors_;  // its sectors, as changed since
  CaptureGeometry geometry_;
  std::vector<bool> missing_;          // by sector of `sectors_`
  std::vector<bool> changed_;          // by sector, since it was opened
  uint64_t pos_ = 0;
  int failed_status_ = 0;
  bool dirty_ = false;
};

// The status of a failed transfer on `f`: that of the sector a capture
// could not transfer, or -1 (an invalid block) for every other file.
int FailedTransferStatus(const HostFile* f);

}  // namespace quillon

#endif  // QUILLON_DEVICE_SECTOR_IMAGE_H_

// Which kind of file an image is, told by its contents, never its name: a
// plain image (used as it is), a compressed or archived one (unpacked into
// a temporary file and read from there, platform/archive.h), or a diskette
// capture (device/sector_image.h), also inside a compressed file.
#ifndef QUILLON_DEVICE_CONTAINER_H_
#define QUILLON_DEVICE_CONTAINER_H_

#include <memory>
#include <string>

#include "device/blockdev.h"
#include "platform/hostfs.h"

namespace quillon {

struct ImageSource {
  std::unique_ptr<HostFile> file;  // what the block device transfers
  std::string container;           // "gzip", "zip", "Teledisk", "gzip ImageDisk", ...
  bool read_only = false;          // unpacked copies and Teledisk captures are
};

enum class ContainerOutcome {
  kPlain,   // no container: the file is the image
  kOpened,  // `out` holds the image
  kFailed,  // `error` says what is wrong with the container
  kNoArchive,  // a member was asked for, and the file is no archive
};

// Looks at the opened file `f`.  A file whose block 1 is a home block
// (`holds_home_block`) is a plain volume whatever its first bytes.
// `member` chooses the file of an archive (empty: the one it holds).  An
// ImageDisk capture is written back to `commit_path` (its host path; empty:
// read only).  `f` is only read; the caller may close it afterwards.
ContainerOutcome OpenContainer(HostFile& f, const std::string& member, const std::string& commit_path,
                               HomeBlockTest holds_home_block, ImageSource* out, std::string* error);

// Puts the changes of a capture in place (SectorImage::Commit); true for
// every other file.
bool CommitImage(HostFile* f, std::string* error);

}  // namespace quillon

#endif  // QUILLON_DEVICE_CONTAINER_H_

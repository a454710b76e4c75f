// Reading an open file of the mount: its binary copy's bytes, by offset,
// through its map, in runs of blocks that lie in a row on the volume.
#ifndef QUILLON_MOUNT_FILE_READER_H_
#define QUILLON_MOUNT_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mount/file_info.h"

namespace quillon {

class FileReader {
 public:
  // Opens file fid, seq: 0, ESTALE or EIO (see ReadFileInfo).
  int Open(word fid, word seq);
  const FileInfo& info() const { return info_; }

  // Copies up to n bytes from byte `offset` of the binary copy into out:
  // the count (0 at or past the end), or -EIO when a block cannot be read
  // (a block past the file's allocation among them).
  long Read(uint64_t offset, size_t n, uint8_t* out);

  // Where the bytes Read would copy lie in the image file: pieces of byte
  // offsets and lengths, in order, for the kernel to move.  False when the
  // image does not hold them as stretches of its own (another sector order,
  // a block past the map or the image): then Read copies them.
  struct Piece {
    uint64_t at;
    size_t len;
  };
  bool Pieces(uint64_t offset, size_t n, std::vector<Piece>* out) const;

 private:
  // The LBN of VBN v and how many blocks from it lie in a row within the
  // map (at most `want`); false when the map does not hold v.
  bool Locate(Vbn v, uint32_t want, Lbn* lbn, uint32_t* run) const;

  FileInfo info_;
  std::vector<Extent> extents_;
  std::vector<uint64_t> starts_;  // VBN - 1 at which each extent begins
  std::vector<uint8_t> edge_;     // a block cut by the start or end of a read
};

}  // namespace quillon

#endif  // QUILLON_MOUNT_FILE_READER_H_

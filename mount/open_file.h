// An open file of the mount: its binary copy's bytes, or in the text view
// the host text of a text file.
#ifndef QUILLON_MOUNT_OPEN_FILE_H_
#define QUILLON_MOUNT_OPEN_FILE_H_

#include <cstddef>
#include <cstdint>

#include <memory>
#include <vector>

#include "mount/file_reader.h"
#include "mount/text_view.h"
#include "mount/volume_tree.h"

namespace quillon {

class OpenFile {
 public:
  explicit OpenFile(const TreeOptions& o) : opt_(o) {}
  // 0, ESTALE or EIO.
  int Open(word fid, word seq);
  // Up to n bytes from `offset`: the count, 0 at the end, or -EIO.
  long Read(uint64_t offset, size_t n, uint8_t* out);
  // Where the binary bytes lie in the image (FileReader::Pieces); false
  // for text, and where Read must copy.
  bool Pieces(uint64_t offset, size_t n, std::vector<FileReader::Piece>* out) const {
    return !text_ && binary_.Pieces(offset, n, out);
  }

 private:
  TreeOptions opt_;
  FileReader binary_;
  std::unique_ptr<TextViewReader> text_;  // the text view of a text file
};

}  // namespace quillon

#endif  // QUILLON_MOUNT_OPEN_FILE_H_

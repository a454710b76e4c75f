// The text view: files whose record attributes say text (carriage control
// of any kind, in a sequential file) shown as the text copy writes them,
// each line ended by LF, with the size of that text.
#ifndef QUILLON_MOUNT_TEXT_VIEW_H_
#define QUILLON_MOUNT_TEXT_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/text_records.h"
#include "mount/file_info.h"

namespace quillon {

// Whether the text view converts the file.
bool IsTextFile(const FileInfo& info);
// The size of the file's text: 0, or EIO when its records do not parse.
// Sizes are kept for the files asked about until ForgetTextSizes.
int TextSize(const FileInfo& info, uint64_t* size);
void ForgetTextSizes();

// Reading the text of an open file by offset.  Reads in order go on where
// the last one ended; one that goes back starts the text again.
class TextViewReader {
 public:
  TextViewReader();
  ~TextViewReader();
  // 0, ESTALE or EIO (see ReadFileInfo).
  int Open(word fid, word seq);
  // Up to n bytes of text from `offset`: the count, 0 at the end, or -EIO.
  long Read(uint64_t offset, size_t n, uint8_t* out);

 private:
  int Restart();

  word fid_ = 0, seq_ = 0;
  std::unique_ptr<RSXFILE> file_;
  std::unique_ptr<TextRecords> text_;
  bool ended_ = false;
};

}  // namespace quillon

#endif  // QUILLON_MOUNT_TEXT_VIEW_H_

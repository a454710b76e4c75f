// The text view: files whose record attributes say text, shown as the text
// copy writes them (LF line ends), with the size of that text.
#ifndef QUILLON_MOUNT_TEXT_VIEW_H_
#define QUILLON_MOUNT_TEXT_VIEW_H_

#include <cstdint>

#include "mount/file_info.h"

namespace quillon {

// Whether the text view converts the file.
bool IsTextFile(const FileInfo& info);
// The size of the file's text: 0, or EIO when its records do not parse.
// Sizes are kept for the files asked about until ForgetTextSizes.
int TextSize(const FileInfo& info, uint64_t* size);
void ForgetTextSizes();

}  // namespace quillon

#endif  // QUILLON_MOUNT_TEXT_VIEW_H_

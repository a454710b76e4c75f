// Copying one RSX file out to one host file, shared by C, C/B and the tree
// copy: the report line, the overwrite question, the copy in text or binary
// mode and the file's date.  Within one command no host file is written
// twice: a second RSX file for a host file already written is refused.
#ifndef QUILLON_COMMANDS_COPY_OUT_H_
#define QUILLON_COMMANDS_COPY_OUT_H_

#include <map>
#include <string>

#include "volume/rsxfile.h"

namespace quillon {

// One command's copies out.
struct CopyOut {
  int disk = 1;          // 0: onto a device, every file to the one target
  bool allover = false;  // A was answered: overwrite without asking
  bool to_stdout = false;  // with options, "-" or /dev/stdout: the data alone there
  // The host files written so far (by host path), with the RSX file each
  // came from.
  std::map<std::string, std::string> written;
};

// How copying one file ended.
enum class Copied {
  kDone,     // copied
  kSkipped,  // not copied: the answer N, or a host file written already
  kStop,     // the command ends: a failure (reported) or the answer E
};

// Copies the file f was found at, in binary mode when `bin`, to host file
// `target` (opened by that text), shown as `shown`.
Copied CopyFileOut(RSXFILE* f, CopyOut& t, const std::string& shown, const std::string& target,
                   int bin);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_COPY_OUT_H_

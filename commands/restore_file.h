// Restoring one host file as one new RSX file, shared by R, R/B and the
// tree restore: created, filled in text or binary mode, truncated to its
// used blocks; deleted again when it cannot be filled.
#ifndef QUILLON_COMMANDS_RESTORE_FILE_H_
#define QUILLON_COMMANDS_RESTORE_FILE_H_

#include <functional>
#include <string>

#include "platform/hostfs.h"
#include "volume/rsxfile.h"

namespace quillon {

struct RestoreRequest {
  int dev = 0;
  int dtype = 0;
  std::string dspec;       // the RSX directory: "[2,2]"
  std::string name;        // the RSX file: "NAME.TYP", with ";N" for a given version
  std::string shown_dir;   // the host directory as the report line shows it
  std::string shown_name;  // the host name as the report line shows it
  int bin = 0;
  // -1: contiguous by type (a task image), as R does; 0: not; 1: when a
  // free run is long enough, else as it comes.
  int contiguous = -1;
  // Called once the file is complete and closed, with its file number: a
  // non-zero code is reported and the file counts as failed (it stays).
  std::function<int(word fnum)> after_close;
};

// What restoring one host file came to.  Every failure has been reported.
struct Restored {
  bool kept;   // the file stays on the volume, restored
  bool go_on;  // the next host file may follow
};

// Restores host file `src` as request `r` says.  A version that exists
// ends only this file (go_on), and so, with options, does a file that
// cannot be filled; a directory that does not exist and every other failure
// end the command.  Names RSX cannot hold are refused before (CannotHold).
Restored RestoreHostFile(const RestoreRequest& r, const FoundFile& src);

// The start of R and of the tree restore, `code` that of checking the RSX
// target: the volume mounted and writable, and the heading.  False after a
// failure, reported with "No files restored".
bool StartRestore(int dev, int dtype, int code, int bin);

// The name of a host file as its directory holds it (the last part of its
// host path).
std::string HostName(const FoundFile& src);

// Reports, for host file `shown`, that RSX cannot hold its name and why,
// when it cannot: true then.  Otherwise *rsx receives the RSX name.
struct RsxName;
bool CannotHold(const std::string& host_name, const std::string& shown, RsxName* rsx);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_RESTORE_FILE_H_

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
  std::string dspec;   // the RSX directory: "[2,2]"
  std::string name;    // the RSX file: "NAME.TYP", with ";N" for a given version
  std::string shown;   // the host file as the report line shows it
  int bin = 0;
  bool given_version = false;  // the new file gets exactly the version of `name`
  // -1: contiguous by type (a task image), as R does; 0: not; 1: when a
  // free run is long enough, else as it comes.
  int contiguous = -1;
  Vbn blocks = 0;  // blocks to keep allocated at least
  // Called with the filled file before its header is written (its end of
  // file and attributes may be set), and after (the header may be
  // stamped): a non-zero code fails the file.
  std::function<int(RSXFILE*)> before_header;
  std::function<int(RSXFILE*)> after_header;
};

// What restoring one host file came to.  Every failure has been reported.
struct Restored {
  bool kept;   // the file stays on the volume, restored
  bool go_on;  // the next host file may follow
};

Restored RestoreHostFile(const RestoreRequest& r, const FoundFile& src);

// The report line's text for a host file name that RSX cannot hold, or
// empty when it can; *rsx receives the RSX name.
struct RsxName;
std::string CannotHold(const std::string& host_name, RsxName* rsx);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_RESTORE_FILE_H_

// Where a copy out puts its files: a directory (one host file per RSX file,
// named as commands/tree_names.h says), one host file, or a device.
#ifndef QUILLON_COMMANDS_COPY_TARGET_H_
#define QUILLON_COMMANDS_COPY_TARGET_H_

#include <string>

#include "volume/rsxfile.h"

namespace quillon {

struct CopyTarget {
  bool whole = false;  // one target for every file: a device or one host file
  std::string shown;   // the directory (ending in a separator, or empty) or the file, as printed
  std::string typed;   // the same as host files are opened by it
  std::string ShownFor(const std::string& name) const { return whole ? shown : shown + name; }
  std::string TypedFor(const std::string& name) const { return whole ? typed : typed + name; }
};

// The target of C, C/B or T for RSX specification `fspec`: `to` as the
// parser hands it on (a directory ends in "\"), `typed` the same as typed,
// `disk` 0 for a device.  Without Linux host paths (commands/state.h) `to`
// is a directory as it stands.  With them it is a directory when it is one,
// is empty or ends in "/" (made when missing), else the name of the one
// file copied (its folder made when missing).  False after a refusal,
// which has been reported: several files to one host file.
bool ResolveCopyTarget(const char* fspec, const char* to, const std::string& typed, int disk,
                       CopyTarget* out);

// "[g,m]NAME.TYP;N": the RSX file f was found at, as messages name it.
std::string RsxFileText(const RSXFILE* f);

// Whether the version part of RSX specification `fspec` asks for several
// versions (";*"): host names then carry ";N".
bool AsksEveryVersion(const char* fspec);

// The typed host directory `typed` as paths are built and shown with
// options: "/" between folders and at the end ("out\" and "out/\" are
// "out/"); empty stays empty.
std::string HostDirectory(const std::string& typed);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_COPY_TARGET_H_

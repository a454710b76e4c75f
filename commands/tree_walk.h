// Whole directories to and from a host tree: C/S and C/B/S copy every
// matching file into the folder of its directory (commands/tree_names.h)
// and write the manifest (commands/manifest.h) at the root; R/S and R/B/S
// restore every folder that names a directory into that directory, each
// file as the manifest describes it.
#ifndef QUILLON_COMMANDS_TREE_WALK_H_
#define QUILLON_COMMANDS_TREE_WALK_H_

#include <string>

namespace quillon {

// The host directory of a tree as typed and as shown: `to` as the parser
// hands it on (upper case, a directory ending in "\"), `typed` the same as
// typed.  With Linux host paths (commands/state.h) both are the typed path
// with "/" separators; without, the upper-case path with "\".
struct TreeRoot {
  std::string shown, typed;
  char sep = '\\';
  std::string Shown(const std::string& folder) const { return shown + folder + sep; }
  std::string Typed(const std::string& folder) const { return typed + folder + '/'; }
};
TreeRoot RootOf(const char* to, const char* typed);

// C/S and C/B/S: every file matching `fspec` into the tree at `to`; in text
// mode when its record attributes say it is text, unless `bin`.
void RSX_TREE_COPY(int dev, int dtype, const char* fspec, const char* to, int bin,
                   const char* to_typed = nullptr);

// R/S and R/B/S: the tree at `p` onto the volume; files directly in it go to
// directory `dspec`.  `bin`: files without a manifest entry in binary mode.
void DOS_TREE_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin,
                      const char* p_typed = nullptr);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_TREE_WALK_H_

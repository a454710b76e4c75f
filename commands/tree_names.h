// How RSX names and host names map onto each other in a host tree: the
// folder of a directory and the host name of a file, and back.  Nothing
// here prints; every routine is a pure function of its arguments.
//
//   directory [g,m]      folder "GGGMMM" (six octal digits: [1,2] is 001002),
//                        the name of the directory file in the master directory
//   directory [NAME]     folder "NAME"
//   file NAME.TYP;N      host "NAME.TYP", "NAME" when the type is empty,
//                        "NAME.TYP;N" (N in decimal) when every version is kept
//
// Going back, a host name is upper-cased; it must be at most nine letters or
// digits, at most one point, at most three letters or digits after it, and
// may end in ";N" with N from 1 to 32767.  Anything else is no RSX name,
// and the parse says why.
#ifndef QUILLON_COMMANDS_TREE_NAMES_H_
#define QUILLON_COMMANDS_TREE_NAMES_H_

#include <string>
#include <string_view>

namespace quillon {

constexpr unsigned kMaxRsxVersion = 32767;

// The folder of the directory whose directory file is named `dir_file`
// ("001002", "USER"): that name itself.
std::string FolderName(std::string_view dir_file);
// The folder of the numbered directory [group,member] (each 0..255).
std::string FolderName(unsigned group, unsigned member);

// A directory as a folder names it.
struct TreeDirectory {
  std::string file;  // the directory file's name: "001002", "USER"
  std::string spec;  // the directory as commands take it: "[1,2]", "[USER]"
  bool numbered = false;
  unsigned group = 0, member = 0;  // of a numbered one
};
// Parses folder name `folder` (any case).  Empty on success with *out set;
// otherwise the reason it names no directory.
std::string ParseFolderName(std::string_view folder, TreeDirectory* out);

// The host name of RSX file name.type;version.  `with_version`: the name
// carries ";version".
std::string HostFileName(std::string_view name, std::string_view type, unsigned version,
                         bool with_version);

// An RSX file name as a host name gives it.
struct RsxName {
  std::string name;      // at most 9 characters, upper case
  std::string type;      // at most 3, may be empty
  unsigned version = 0;  // 0: none given
  // "NAME.TYP" (with ";N" when a version is given): a file specification
  // the commands take.
  std::string Spec() const;
};
// Parses host file name `host`.  Empty on success with *out set; otherwise
// the reason RSX cannot hold the name ("name longer than 9 characters", ...).
std::string ParseHostName(std::string_view host, RsxName* out);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_TREE_NAMES_H_

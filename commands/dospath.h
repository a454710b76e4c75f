// Host file specifications as the L and R commands take them: a directory
// part and a name pattern with the wildcards "*", "%" and "?".
#ifndef QUILLON_COMMANDS_DOSPATH_H_
#define QUILLON_COMMANDS_DOSPATH_H_

#include <string>

namespace quillon {

struct DosPattern {
  std::string dir;        // up to and including the last "\" or "/"; may be empty
  std::string files;      // the rest; "*.*" when empty
  std::string typed_dir;  // `dir` as typed, by which the directory is searched
};

// Splits `p` at its last "\" or "/" (both separate directories); a drive
// without either stays in the pattern, so "C:*.TXT" searches the current
// directory for the pattern "C:*.TXT".  `typed` (null: `p` itself) is the
// same text as typed.  A last part without wildcards that names an existing
// host directory is taken as that directory with all its files: "OUT" as
// "OUT\", "A/B" as "A/B/".
DosPattern SplitDosPath(const char* p, const char* typed = nullptr);

// A host name as the patterns see it: with a point added when it has none
// (README becomes README.), so that "*.*" matches it.
std::string WithPoint(const std::string& name);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_DOSPATH_H_

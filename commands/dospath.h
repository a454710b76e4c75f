// Host file specifications as the L and R commands take them: a directory
// part and a name pattern with the wildcards "*", "%" and "?".
#ifndef QUILLON_COMMANDS_DOSPATH_H_
#define QUILLON_COMMANDS_DOSPATH_H_

#include <string>

namespace quillon {

struct DosPattern {
  std::string dir;    // up to and including the last backslash; may be empty
  std::string files;  // the rest; "*.*" when empty
};

// Splits at the last backslash only: "C:*.TXT" keeps "C:" in the pattern.
DosPattern SplitDosPath(const char* p);

// A host name as the patterns see it: with a point added when it has none
// (README becomes README.), so that "*.*" matches it.
std::string WithPoint(const std::string& name);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_DOSPATH_H_

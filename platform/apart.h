// Work done apart from the program, in a child process: the readers of
// foreign containers (libarchive's decompressors, libdsk's diskette
// formats) run there, so that what they allocate never adds to the
// program's own memory, and a fault they have on a damaged file ends only
// the child.  The child shares the open files of the program (temporary
// files made before the work starts) and hands back a short message.
#ifndef QUILLON_PLATFORM_APART_H_
#define QUILLON_PLATFORM_APART_H_

#include <functional>
#include <string>

namespace quillon {

// What `work` gives back: a status of its own (0 .. 125) and its message.
struct ApartResult {
  bool ended = false;  // false: the child died (a fault) or could not start
  int status = 0;
  std::string message;
};

// Runs `work` in a child process.  `work` returns its status and puts what
// it has to say into the string it is given (at most kApartMessageMax
// bytes reach the program); the child then ends without running anything
// of the program's exit.
constexpr size_t kApartMessageMax = 1 << 20;
ApartResult RunApart(const std::function<int(std::string* message)>& work);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_APART_H_

// The helper program, quillon-helper, installed beside this one: the
// readers of foreign containers (libarchive's decompressors, libdsk's
// diskette formats) run in it, never in the program.  So the program links
// neither library, a plain image costs what it always did, what the
// readers allocate is the helper's memory, and a fault they have on a
// damaged file ends only the helper.
#ifndef QUILLON_PLATFORM_HELPER_H_
#define QUILLON_PLATFORM_HELPER_H_

#include <string>
#include <vector>

namespace quillon {

constexpr char kHelperName[] = "quillon-helper";
// The first descriptor the helper finds the files it is given on.
constexpr int kHelperFirstFile = 3;
// Exit statuses of the helper of its own (its work uses 0 .. 99).
constexpr int kHelperUsage = 125;
constexpr int kHelperNoStart = 127;  // exec failed

struct HelperResult {
  bool ended = false;        // false: it did not start, or died by a signal
  bool interrupted = false;  // it died by SIGINT
  bool missing = false;      // it could not be started
  int status = 0;
  std::string message;       // what it wrote on its standard output
};

// Runs the helper with the arguments `args`; the open descriptors `files`
// become its descriptors 3, 4, ...  Its standard error goes nowhere (the
// program says what went wrong); at most kHelperMessageMax bytes of its
// output are kept.
constexpr size_t kHelperMessageMax = 1 << 20;
HelperResult RunHelper(const std::vector<std::string>& args, const std::vector<int>& files);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_HELPER_H_

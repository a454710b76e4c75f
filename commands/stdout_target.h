// Standard output as the target of C and C/B, with options: "-" or
// /dev/stdout (with or without a trailing separator) gets the files' data
// alone, one after the other, and the heading and file lines go to standard
// error.
#ifndef QUILLON_COMMANDS_STDOUT_TARGET_H_
#define QUILLON_COMMANDS_STDOUT_TARGET_H_

#include <string>

namespace quillon {

// True when the target as typed names standard output and the shell started
// with options; without them "-" and /dev/stdout are directories as any.
bool NamesStandardOutput(const std::string& typed);
// How the file lines show it: as typed, without trailing separators.
std::string StandardOutputName(const std::string& typed);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_STDOUT_TARGET_H_

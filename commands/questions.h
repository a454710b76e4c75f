// The questions the command routines ask before they overwrite or destroy
// anything.  Each reads one key with echo, in upper case, Enter counting as
// N, and ends the question's line.
#ifndef QUILLON_COMMANDS_QUESTIONS_H_
#define QUILLON_COMMANDS_QUESTIONS_H_

namespace quillon {

// The answer to "Output file %s already exists, overwrite ? Y/N/A/E/? [N] ":
// Y overwrites this file, N keeps it, A overwrites it and every file after it
// without asking, E keeps it and ends the command.  Any other key explains
// the answers and asks again.
enum class Overwrite { kYes, kNo, kAll, kExit };
Overwrite AskOverwrite(const char* name);

// Asks `question` ("Data on RSX device will be lost, ..."); true only for Y.
bool AskDataLoss(const char* question);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_QUESTIONS_H_

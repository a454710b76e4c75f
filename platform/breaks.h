// Ctrl-Break handling.  On this platform Ctrl-Break is SIGINT (Ctrl-C).
//  - kContinue: a command runs; the interrupt is ignored and the command runs
//    to its end.
//  - kExit: the prompt waits for a line; the interrupt ends the program with
//    exit status 0, or the one set below (after the terminal mode is
//    restored).
#ifndef QUILLON_PLATFORM_BREAKS_H_
#define QUILLON_PLATFORM_BREAKS_H_

namespace quillon {

enum class BreakMode { kContinue, kExit };

void SetBreakMode(BreakMode mode);
// The exit status of an interrupt at the prompt (0 unless the shell started
// with options says what the run has come to).
void SetBreakExitStatus(int status);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_BREAKS_H_

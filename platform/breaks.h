// Ctrl-Break handling.  On this platform Ctrl-Break is SIGINT (Ctrl-C).
//  - kContinue: a command runs; the interrupt is ignored and the command runs
//    to its end.
//  - kExit: the prompt waits for a line; the interrupt ends the program with
//    exit status 0 (after the terminal mode is restored).
#ifndef QUILLON_PLATFORM_BREAKS_H_
#define QUILLON_PLATFORM_BREAKS_H_

namespace quillon {

enum class BreakMode { kContinue, kExit };

void SetBreakMode(BreakMode mode);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_BREAKS_H_

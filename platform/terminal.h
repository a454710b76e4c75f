// Terminal modes of the host console (internal to platform/).
#ifndef QUILLON_PLATFORM_TERMINAL_H_
#define QUILLON_PLATFORM_TERMINAL_H_

namespace quillon {

// While a command runs, the terminal (when standard input is one) is put in
// non-canonical mode without echo, so that a single key is seen at once; at
// the prompt it is back in its original line mode.
void TerminalCommandMode(bool on);
// Puts the terminal back as it was at start-up; async-signal-safe.
void RestoreTerminal();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_TERMINAL_H_

// The program: start-up, the command cycle and the shell's own commands.
#ifndef QUILLON_SHELL_QUILLON_H_
#define QUILLON_SHELL_QUILLON_H_

namespace quillon {

// Runs the program with its arguments; returns the exit status (0, 1 or 3).
int QuillonMain(int argc, char** argv);

// Ctrl-Break handlers: during commands (continue) and at the prompt (end).
int RSXCTRLBRK();
int RSXEXITCTRLBRK();

}  // namespace quillon

#endif  // QUILLON_SHELL_QUILLON_H_

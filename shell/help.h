// The help screen of the H command.
#ifndef QUILLON_SHELL_HELP_H_
#define QUILLON_SHELL_HELP_H_

namespace quillon {

// Prints the help screen: 48 lines, not paged.
void RSX_HELP();

}  // namespace quillon

#endif  // QUILLON_SHELL_HELP_H_

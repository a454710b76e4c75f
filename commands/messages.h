// The message catalogue and RSXERROR, which prints the text of a result code.
// Only the command routines and the shell talk to the user; the layers below
// them return result codes (device/codes.h) and print nothing.
#ifndef QUILLON_COMMANDS_MESSAGES_H_
#define QUILLON_COMMANDS_MESSAGES_H_

namespace quillon {

// Prints the message of code n and its hint line, if any, as a failure
// report (platform/console.h); 0 prints nothing, an unknown code prints
// "Error %d.\n".
void RSXERROR(int n);

extern const char* const msg1;    // "RSX diskette access error \n"
extern const char* const msg2;    // "File %s opening error\n"
extern const char* const msg3;    // "Output file %s already exists, overwrite ? Y/N/A/E/? [N] "
extern const char* const msg4;    // "Y - overwrite, N - not ovewrite, E - exit \n"
extern const char* const msg5;    // "A - overwrite this and all next files\n"
extern const char* const msg6;    // "Output error\n"
extern const char* const msg11;   // "Invalid command, enter QUILLON H for help\n"
extern const char* const msg12;   // "File %s length is not a multiple of 512 \n"
extern const char* const msg13;   // "Directory %s already exists \n"
extern const char* const msg14;   // "Directory %s does not exist \n"
extern const char* const msg16;   // "Input error \n"
extern const char* const msg17;   // "Invalid file %s length: blocks > 1044480 \n"
extern const char* const msgrd2;  // "Input file %s opening error\n"
extern const char* const msgrd3;  // "Data on RSX device will be lost, continue Y/N [N] "
extern const char* const msgrd6;  // "Read error\n"
extern const char* const msgi;    // "Data on RSX device will be lost, continue Y/N [N] "

// Texts of the Linux command line (options) and of the read-only fallback.
extern const char* const msgnf;   // "File %s not found \n": nothing matched
extern const char* const msgro;   // "File %s connected read-only \n"
extern const char* const msgtl;   // "Argument too long: %.40s...\n"
// A text copy that failed within a file, and a file that holds no text.
extern const char* const msgnc;   // "File %s not copied \n"
extern const char* const msgns;   // "File %s is not a sequential file \n"
// R with options: a line no record holds.
extern const char* const msgll;   // "File %s has a line longer than 32767 characters \n"

}  // namespace quillon

#endif  // QUILLON_COMMANDS_MESSAGES_H_

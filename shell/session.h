// What the shell keeps from one command to the next, and the cycle that
// parses and runs one command line.
#ifndef QUILLON_SHELL_SESSION_H_
#define QUILLON_SHELL_SESSION_H_

#include <cstddef>
#include <string>

#include "device/disktype.h"
#include "platform/hostnames.h"

namespace quillon {

// Command lines and the RSX side with its default directory each fit 80
// characters with the terminator.  The texts the parser hands on may name
// host files (R/D leaves its file on the RSX side): they take any path Linux
// takes, with room for the backslash C adds, since a command given as
// arguments with options is not held to the 79 characters of a typed line.
constexpr size_t kLineSize = 80;
constexpr size_t kMaxLine = kLineSize - 1;
constexpr size_t kTextSize = kHostPathMax + 16;

constexpr int kExitPrompt = 0;   // Ctrl-C or end of input at the prompt
constexpr int kExitOneShot = 1;  // one command ran
constexpr int kExitInvalid = 3;  // the one command did not parse

// A blank inside one argument of a command given as arguments: the words
// are joined by blanks into one line for the parser, each blank of a word
// standing as this character, which the texts the parser hands on turn back
// into a blank.  So `R 'my dir/a.txt' '[2,2]'` names one host path.
constexpr char kBlankInWord = '\x1f';

// What lives from one command to the next.
struct Shell {
  int devs = 0;          // default drive
  int dtype = kRx50;     // current disk type
  char from[kLineSize];  // default directory, then the command's specification
  size_t dirlen = 0;     // length of the default directory in `from`
  char spec[kTextSize];  // the command's specification alone
  char to[kTextSize];    // the host-side text
  // The same two texts as typed (only the case of letters differs): host
  // files are looked up by that spelling, the upper-case one is printed.
  char spec_typed[kTextSize];
  char to_typed[kTextSize];
  int isret = 1;         // 1 while one-shot
  bool read_only = false;  // -r: every image opened for reading only
};

// What one command line gives.
struct Command {
  int code;
  int dev;    // the command's drive: its own, or the default
  int stat;   // parser status bits
  int bin;    // 1 with /B
  int disk;   // 0 when the output is a character device
  const char* p;  // specification with the default directory, unless it names its own
  const char* fspec;  // the specification alone
};

// Parses and runs one command line (`too_long`: refused unparsed).  Returns
// the command code, negative for a line that is not a command.
int RunLine(Shell& sh, const std::string& line, bool too_long);

// Reads the next command line at the prompt.  False at the end of input.
// Keys typed while the last command ran are dropped first, lines with
// Ctrl-U are dropped, and lines too long for the buffer are refused whole.
// A quiet prompt (a script on standard input) shows nothing.  `numbered`:
// the failures of the line are named by its number in the input ("script
// line 3: "), the lines that answered questions counted.
bool Prompt(std::string* line, bool quiet = false, bool numbered = false);

// The state of a new run: default directory [0,0], no image connected.
void StartShell(Shell& sh);

// Runs the command's row of the dispatch table; false for a code without one.
bool RunCommand(Shell& sh, const Command& c);

// Connects the image file `name` (looked up as `typed`) as the virtual
// device; false after a refusal.  CloseImage disconnects it.
bool Connect(Shell& sh, const std::string& name, const std::string& typed);
void CloseImage();

// V and ?: the shell's commands on the connected image.
void ConnectImage(Shell& sh, const Command& c);
void Status(Shell& sh, const Command& c);

// The program started with options (the first argument begins with "-").
int OptionMain(int argc, char** argv);
struct Options;
// The program started with --mount.
int MountMain(const Options& o);

}  // namespace quillon

#endif  // QUILLON_SHELL_SESSION_H_

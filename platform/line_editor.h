// Line editing of the command line at a terminal, through libedit: the
// cursor keys, Home and End, Backspace and Delete, Ctrl-U, the lines typed
// before (Up and Down, Ctrl-R searches them) and, when a file is named for
// it, the lines of earlier sessions.
//
// At the prompt the terminal sends Ctrl-C as a key, not as an interrupt: on
// a line with text it clears the line, on an empty one it ends the reading
// as the interrupt always did.  Ctrl-Z still suspends the program.
#ifndef QUILLON_PLATFORM_LINE_EDITOR_H_
#define QUILLON_PLATFORM_LINE_EDITOR_H_

#include <cstddef>
#include <string>

namespace quillon {

enum class LineRead {
  kLine,         // a line was entered (Enter)
  kCleared,      // Ctrl-C on a line with text: the line is dropped
  kInterrupted,  // Ctrl-C on an empty line
  kEnd,          // Ctrl-D on an empty line, or the end of input
};

class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Shows `prompt` and reads one line into *line, without its line end.
  virtual LineRead Read(const char* prompt, std::string* line) = 0;
  // Keeps the history in `path` from now on: reads what it holds, and
  // writes it back (the last `keep` lines) after every line entered.  An
  // empty path keeps the history of this session only.
  virtual void UseHistoryFile(const std::string& path, size_t keep) = 0;
};

// The editor on standard input and output; nullptr unless both are
// terminals.  Created at the first call, it lives until the program ends.
LineEditor* TerminalLineEditor();

// The history file a session with options keeps: $QUILLON_HISTORY when it
// is set (empty: none), else quillon/history under $XDG_STATE_HOME, else
// under ~/.local/state; "" when there is no home either.  The directories
// of those two are created (mode 0700) when missing.
std::string HistoryFilePath();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_LINE_EDITOR_H_

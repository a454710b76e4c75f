// The console: formatted output to standard output and key input, standing in
// for the keyboard and screen services of the original platform.
//
// Contract of the host console:
//  - Output is buffered and flushed before every wait for input and at exit;
//    line ends are written as given (no translation).
//  - KeyWaiting() is true only when standard input is a terminal and a key is
//    pending; on a pipe or a file it is always false, so scripted input is
//    never mistaken for a stop key.
//  - ReadKey() takes one key: on a terminal without Enter (non-canonical mode),
//    Enter giving 13; otherwise the first character of the next input line,
//    13 for an empty line or the end of input.  It does not echo.
//  - ReadLine() reads one line without its line end; false at end of input.
//  - WriteError() writes to standard error, after what Write() buffered, so
//    that the two streams keep their order on a terminal.
//
// Tests replace the console with SetConsole(); everything the program prints
// or reads goes through the one installed here.
#ifndef QUILLON_PLATFORM_CONSOLE_H_
#define QUILLON_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/line_editor.h"

namespace quillon {

constexpr int kKeyEnter = 13;

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(const char* data, size_t n) = 0;
  virtual void Flush() = 0;
  virtual bool KeyWaiting() = 0;
  virtual int ReadKey() = 0;
  virtual bool ReadLine(std::string* line) = 0;
  // The stream for failure reports when they are kept apart (see below);
  // a console without one writes them with the rest.
  virtual void WriteError(const char* data, size_t n) { Write(data, n); }
  // True when input comes from a terminal (a person), not a pipe or file.
  virtual bool InputIsTerminal() { return false; }
  // True when the console's text (standard output, or with `error_stream`
  // standard error) goes to a terminal.
  virtual bool OutputIsTerminal(bool error_stream) {
    (void)error_stream;
    return false;
  }
  // The lines of input read so far, by ReadLine() and by ReadKey() off a
  // terminal (an answer takes a line there).
  virtual long LinesRead() { return 0; }
  // True when command lines are read with line editing (a terminal on
  // standard input and output); ReadEditedLine() then shows the prompt and
  // reads one.  Keys typed behind the line's Enter wait for the command, as
  // KeyWaiting() sees them, echoed as the terminal echoes typed keys.
  virtual bool EditsLines() { return false; }
  virtual LineRead ReadEditedLine(const char* prompt, std::string* line) {
    (void)prompt;
    return ReadLine(line) ? LineRead::kLine : LineRead::kEnd;
  }
  // The edited lines are kept in the history file `path` too (see
  // LineEditor::UseHistoryFile).
  virtual void KeepHistoryIn(const std::string& path) { (void)path; }
};

// The console in use: the host console unless a test installed another.
Console& Con();
// Installs `console` (not owned); nullptr reinstalls the host console.
void SetConsole(Console* console);

void ConWrite(std::string_view text);
void ConPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads one key and echoes it (Enter is not echoed: the caller's "\n" follows).
int ReadKeyEcho();
// Reads one key with echo and returns it in upper case; Enter counts as 'N'.
int AskKey();
// Reads and drops every key that is waiting.
void DiscardKeys();

// ---- Failure reports, answers and the run's outcome ------------------------
//
// Every text that reports a failure goes through ConFail (or ConInvalid for a
// command that is not one).  Without options they go to standard output with
// everything else, as the program has always printed them; the shell started
// with options keeps them apart on standard error, as Linux tools do, so that
// listings and data on standard output stay clean.  Either way the worst
// outcome of the run is kept, for the exit status.
enum RunOutcome : int {
  kRunOk = 0,       // every command did its work
  kRunFailed = 1,   // a command reported a failure or found nothing to work on
  kRunInvalid = 3,  // a line that is not a command
};

void SetFailuresApart(bool on);
bool FailuresApart();
void ConFail(std::string_view text);
void ConFailf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ConInvalid(std::string_view text);
// A command found nothing to work on (no file matched, no such directory).
// With failures kept apart that is a failure and is said on standard error;
// without, nothing is printed, since the listing or heading already shows it.
void ConNothingFound(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A remark that reports no failure (an image connected read-only): with the
// failure reports when they are kept apart, so standard output stays data.
void ConNote(std::string_view text);

// Begins every line of the failure reports from now on (with failures kept
// apart): "script line 3: " while the third line of a script runs.  "" for
// none, the default.
void SetFailurePrefix(std::string prefix);

// While one lives, the console's text is a question and its answer: with
// failures kept apart it goes to standard error beside them, so that
// standard output holds listings and data alone.
class Question {
 public:
  Question();
  ~Question();
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;
};

int RunOutcomeSoFar();
void ResetRunOutcome();

// While a command writes data to standard output itself (C/D /dev/stdout),
// the console's own text goes to standard error, as tar's does with "-f -".
// Only while failures are kept apart; the shell ends it before each command.
void ConStandardOutputTaken();
void ConStandardOutputReleased();

// The answer to every question of the run ('Y' or 'N'), shown behind the
// question as if typed; 0 (the default) asks the terminal or standard input.
void SetFixedAnswer(int key);
// Whether a running count of progress is drawn: always without options, as
// the program has always drawn it; with options only on a terminal.
bool ConProgressShown();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_CONSOLE_H_

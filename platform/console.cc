#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/format.h"
#include "platform/terminal.h"

namespace quillon {
namespace {

// Saved at the first use of the terminal; restored on every exit path.
struct termios g_saved;
volatile int g_saved_valid = 0;
bool g_command_mode = false;
// Console output is collected up to this much before it is written.
constexpr size_t kOutBuffer = 8192;

// All of data to standard output; when it is gone, the rest is dropped.
void WriteOut(const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(STDOUT_FILENO, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

bool StdinIsTerminal() {
  static const int tty = isatty(STDIN_FILENO);
  return tty != 0;
}

void SaveTerminal() {
  if (g_saved_valid || !StdinIsTerminal()) return;
  if (tcgetattr(STDIN_FILENO, &g_saved) == 0) {
    g_saved_valid = 1;
    std::atexit(RestoreTerminal);
  }
}

// Non-canonical, no echo; Ctrl-C still raises SIGINT.  vmin 0 makes reads
// return at once.
void SetRaw(int vmin) {
  SaveTerminal();
  if (!g_saved_valid) return;
  // Starts from the saved settings, not the current ones, so repeated calls give the same mode
  // whatever was set before.
  struct termios t = g_saved;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  t.c_cc[VMIN] = static_cast<cc_t>(vmin);
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

class HostConsole : public Console {
 public:
  ~HostConsole() override { Flush(); }

  void Write(const char* data, size_t n) override {
    if (n >= kOutBuffer) {  // a large piece goes out as it stands, after what waits
      Flush();
      WriteOut(data, n);
      return;
    }
    out_.append(data, n);
    if (out_.size() >= kOutBuffer) Flush();
  }

  void Flush() override {
    WriteOut(out_.data(), out_.size());
    out_.clear();
  }

  bool OutputIsTerminal(bool error_stream) override {
    return isatty(error_stream ? STDERR_FILENO : STDOUT_FILENO) == 1;
  }

  bool KeyWaiting() override {
    if (!StdinIsTerminal()) return false;
    // Bytes left over from an earlier chunk read are no longer in the kernel, so poll would miss
    // them.
    if (pos_ < in_.size()) return true;
    Flush();
    // In canonical mode a key becomes readable only after Enter, so outside command mode the
    // terminal goes raw just for the poll.
    if (!g_command_mode) SetRaw(0);
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (!g_command_mode && g_saved_valid) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    return r > 0 && (p.revents & POLLIN);
  }

  int ReadKey() override {
    Flush();
    // From a pipe or file a key costs a whole line: "yes" gives 'y' and the rest is dropped, so
    // the next question reads the next line.
    if (!StdinIsTerminal()) {
      std::string line;
      if (!ReadRawLine(&line) || line.empty()) return kKeyEnter;
      return static_cast<unsigned char>(line[0]);
    }
    if (pos_ < in_.size()) return Translate(static_cast<unsigned char>(in_[pos_++]));
    // A vmin of 1 makes the read block until a key arrives; afterwards command mode gets its
    // non-blocking 0 back, and otherwise the saved settings return.
    SetRaw(1);
    unsigned char c = 0;
    ssize_t r;
    do {
      r = ::read(STDIN_FILENO, &c, 1);
    } while (r < 0 && errno == EINTR);
    if (g_command_mode) {
      SetRaw(0);
    } else if (g_saved_valid) {
      tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    }
    if (r != 1) return kKeyEnter;
    return Translate(c);
  }

  bool ReadLine(std::string* line) override {
    Flush();
    return ReadRawLine(line);
  }

  void WriteError(const char* data, size_t n) override {
    Flush();
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(STDERR_FILENO, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;  // standard error is gone; drop the rest
      done += static_cast<size_t>(w);
    }
  }

  bool InputIsTerminal() override { return StdinIsTerminal(); }

  long LinesRead() override { return lines_read_; }

  bool EditsLines() override { return TerminalLineEditor() != nullptr; }

  LineRead ReadEditedLine(const char* prompt, std::string* line) override {
    Flush();
    const LineRead r = TerminalLineEditor()->Read(prompt, line);
    if (r == LineRead::kLine) KeepTypeahead();
    return r;
  }

  void KeepHistoryIn(const std::string& path) override {
    if (LineEditor* e = TerminalLineEditor()) e->UseHistoryFile(path, kHistoryLines);
  }

 private:
  static constexpr size_t kHistoryLines = 1000;

  // Keys typed in the same breath as the line, behind its Enter, which the
  // editor left unread: kept for KeyWaiting() and ReadKey(), and echoed as
  // a terminal in line mode echoes what is typed ahead.
  void KeepTypeahead() {
    SetRaw(0);
    char keys[256];
    ssize_t r;
    do {
      r = ::read(STDIN_FILENO, keys, sizeof keys);
    } while (r < 0 && errno == EINTR);
    if (g_saved_valid) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    if (r <= 0) return;
    in_.assign(keys, static_cast<size_t>(r));
    pos_ = 0;
    for (unsigned char c : in_) {
      if (c == '\r' || c == '\n') {
        Write("\r\n", 2);
      } else if (c < 0x20 && c != '\t') {
        const char shown[2] = {'^', static_cast<char>(c + '@')};
        Write(shown, 2);
      } else {
        Write(reinterpret_cast<const char*>(&c), 1);
      }
    }
  }

  static int Translate(unsigned char c) {
    return (c == '\n' || c == '\r') ? kKeyEnter : c;
  }

  // One line from standard input without its line end (a CR before the LF
  // is dropped too); false at the end of input with nothing read.
  bool ReadRawLine(std::string* line) {
    line->clear();
    for (;;) {
      if (pos_ >= in_.size()) {
        in_.clear();
        pos_ = 0;
        char chunk[4096];
        ssize_t r = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          if (line->empty()) return false;
          ++lines_read_;  // the last line, without its line end
          return true;
        }
        in_.assign(chunk, static_cast<size_t>(r));
      }
      char c = in_[pos_++];
      if (c == '\n') {
        if (!line->empty() && line->back() == '\r') line->pop_back();
        ++lines_read_;
        return true;
      }
      line->push_back(c);
    }
  }

  std::string out_;
  std::string in_;
  size_t pos_ = 0;
  long lines_read_ = 0;
};

HostConsole& Host() {
  static HostConsole* host = new HostConsole;  // lives until exit
  return *host;
}

Console* g_console = nullptr;

// Run-wide settings of the shell started with options, and the outcome.
bool g_failures_apart = false;
bool g_stdout_taken = false;
int g_questions = 0;           // questions being asked (Question objects)
std::string g_failure_prefix;  // names the script line failures come from
bool g_failure_line_start = true;
int g_fixed_answer = 0;
int g_outcome = kRunOk;

void Note(int outcome) {
  // The outcome only rises until it is reset: a failure (1) after an invalid line (3) leaves 3.
  if (outcome > g_outcome) g_outcome = outcome;
}

// The console's own text: standard output, unless a command has taken that
// for its data or a question is asked while failures are kept apart.
void Emit(const char* data, size_t n) {
  if (g_stdout_taken || (g_failures_apart && g_questions > 0)) {
    Con().WriteError(data, n);
  } else {
    Con().Write(data, n);
  }
}

// Text kept apart on standard error; `numbered`: each of its lines begins
// with the prefix that names the script line it comes from.
void EmitApart(std::string_view text, bool numbered) {
  std::string shown;
  for (char c : text) {
    if (numbered && g_failure_line_start) shown += g_failure_prefix;
    shown += c;
    g_failure_line_start = c == '\n';
  }
  Con().WriteError(shown.data(), shown.size());
}

void EmitFailure(std::string_view text, bool numbered = true) {
  if (g_failures_apart) {
    EmitApart(text, numbered);
  } else {
    Emit(text.data(), text.size());
  }
}

void FlushAtExit() {
  // An installed console is left alone here.
  if (g_console == nullptr) Host().Flush();
}

}  // namespace

void TerminalCommandMode(bool on) {
  // Does nothing while a replacement console is installed, so the real terminal keeps its mode.
  if (!StdinIsTerminal() || g_console != nullptr) return;
  g_command_mode = on;
  if (on) {
    SetRaw(0);
  } else if (g_saved_valid) {
    Host().Flush();
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  }
}

void RestoreTerminal() {
  // Called from signal handlers too, so it is limited to tcsetattr, which POSIX allows there, and
  // leaves the output buffer alone.
  if (g_saved_valid) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

Console& Con() {
  if (g_console != nullptr) return *g_console;
  // The static initializer runs once, so the exit flush is registered a single time, at the first
  // use of the host console.
  static const bool registered = (std::atexit(FlushAtExit), true);
  (void)registered;
  return Host();
}

void SetConsole(Console* console) { g_console = console; }

void ConWrite(std::string_view text) { Emit(text.data(), text.size()); }

void ConPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  Emit(text.data(), text.size());
}

int ReadKeyEcho() {
  // A fixed answer skips the read but is still echoed below, so the transcript looks the same as
  // with a typed key.
  int k = g_fixed_answer != 0 ? g_fixed_answer : Con().ReadKey();
  if (k != kKeyEnter) {
    char c = static_cast<char>(k);
    Emit(&c, 1);
  }
  return k;
}

int AskKey() {
  int k = ReadKeyEcho();
  if (k == kKeyEnter) return 'N';
  // The mask keeps the argument within 0..255, the range toupper accepts besides EOF.
  return std::toupper(k & 0xFF);
}

void DiscardKeys() {
  while (Con().KeyWaiting()) Con().ReadKey();
}

void SetFailuresApart(bool on) { g_failures_apart = on; }
bool FailuresApart() { return g_failures_apart; }

void ConFail(std::string_view text) {
  Note(kRunFailed);
  EmitFailure(text);
}

void ConFailf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  ConFail(text);
}

void ConInvalid(std::string_view text) {
  Note(kRunInvalid);
  EmitFailure(text);
}

void ConNothingFound(const char* fmt, ...) {
  // Returns before ConFail, so without failures kept apart the run's outcome stays unchanged as
  // well.
  if (!g_failures_apart) return;
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  ConFail(text);
}

void ConNote(std::string_view text) { EmitFailure(text, false); }

void SetFailurePrefix(std::string prefix) {
  g_failure_prefix = std::move(prefix);
  g_failure_line_start = true;
}

Question::Question() { ++g_questions; }
Question::~Question() { --g_questions; }

int RunOutcomeSoFar() { return g_outcome; }
void ResetRunOutcome() { g_outcome = kRunOk; }

void ConStandardOutputTaken() {
  if (!g_failures_apart || g_stdout_taken) return;
  Con().Flush();  // what was printed before the data stays before it
  g_stdout_taken = true;
}

void ConStandardOutputReleased() { g_stdout_taken = false; }

void SetFixedAnswer(int key) { g_fixed_answer = key; }

bool ConProgressShown() { return !g_failures_apart || Con().OutputIsTerminal(g_stdout_taken); }

}  // namespace quillon

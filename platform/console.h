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
//
// Tests replace the console with SetConsole(); everything the program prints
// or reads goes through the one installed here.
#ifndef QUILLON_PLATFORM_CONSOLE_H_
#define QUILLON_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace quillon

#endif  // QUILLON_PLATFORM_CONSOLE_H_

// A scripted console for tests: records every byte written and answers key
// and line reads from queues.
#ifndef QUILLON_TESTS_SUPPORT_FAKE_CONSOLE_H_
#define QUILLON_TESTS_SUPPORT_FAKE_CONSOLE_H_

#include <deque>
#include <string>

#include "platform/console.h"

namespace quillon {

class FakeConsole : public Console {
 public:
  FakeConsole() { SetConsole(this); }
  ~FakeConsole() override { SetConsole(nullptr); }

  void Write(const char* data, size_t n) override { out.append(data, n); }
  void Flush() override {}
  // A queued key counts as waiting only while `keys_wait` is set, so that
  // answers to questions are not taken for stop keys.
  bool KeyWaiting() override { return keys_wait && !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return kKeyEnter;  // end of input answers Enter
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  bool ReadLine(std::string* line) override {
    if (lines.empty()) return false;
    *line = lines.front();
    lines.pop_front();
    ++lines_read;
    return true;
  }
  long LinesRead() override { return lines_read; }

  // Returns and clears what was written so far.
  std::string Take() {
    std::string s;
    s.swap(out);
    return s;
  }

  std::string out;
  std::deque<int> keys;
  std::deque<std::string> lines;
  bool keys_wait = false;
  long lines_read = 0;
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_FAKE_CONSOLE_H_

// The real program on the slave side of a new pseudo-terminal, for tests
// that type keys and read what the program shows.  Every wait is for the
// text expected (with a generous deadline), never for a fixed time.
#ifndef QUILLON_TESTS_SUPPORT_TERMINAL_H_
#define QUILLON_TESTS_SUPPORT_TERMINAL_H_

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quillon {

// The program on the slave side of a new pseudo-terminal in the kernel's
// default line mode.  The test keeps the slave open too, to read its mode
// after the program has gone.
//
// `env` changes the program's environment: "NAME=value" sets, "NAME" unsets.
// No history file is kept (QUILLON_HISTORY is empty) unless `env` says so,
// so that no test writes into the home directory.
class Terminal {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kDeadline = std::chrono::seconds(20);

  explicit Terminal(std::vector<std::string> args, std::vector<std::string> env = {}) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &initial_);
    std::vector<char*> argv;
    std::string prog = QUILLON_BINARY;
    argv.push_back(prog.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(dup(slave_)) != 0) _exit(126);
      close(slave_);
      setenv("QUILLON_HISTORY", "", 1);
      for (std::string& e : env) {
        if (e.find('=') == std::string::npos) {
          unsetenv(e.c_str());
        } else {
          putenv(e.data());
        }
      }
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool started() const { return pid_ > 0; }

  // Types `keys` in one write.
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits for `text` in the output after what the last wait returned;
  // returns the output up to and including it, or, when it does not come,
  // what came with "<no TEXT>" appended.
  std::string Until(const std::string& text) {
    auto end = Clock::now() + kDeadline;
    for (;;) {
      size_t at = out_.find(text, seen_);
      if (at != std::string::npos) {
        std::string part = out_.substr(seen_, at + text.size() - seen_);
        seen_ = at + text.size();
        return part;
      }
      if (Clock::now() >= end) return out_.substr(seen_) + "<no " + text + ">";
      ReadSome(end);
    }
  }

  // The exit status, 128 + n for signal n, -1 when the program does not end.
  int Exit() {
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      ReadSome(std::min(end, Clock::now() + std::chrono::milliseconds(20)));
    }
    return -1;
  }

  void Signal(int sig) { kill(pid_, sig); }

  struct termios Mode() const {
    struct termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const struct termios& initial() const { return initial_; }

 private:
  void ReadSome(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) out_.append(buf, static_cast<size_t>(n));
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  struct termios initial_{};
  std::string out_;
  size_t seen_ = 0;
};

// The settings a program can change with tcsetattr.
inline bool SameMode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_TERMINAL_H_

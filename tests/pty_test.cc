// The real program on a pseudo-terminal: keys without Enter and Ctrl-C.
// Every step waits for the text it expects (with a generous deadline), never
// for a fixed time.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(10);

// A prompt at the start of a line (the start-up lines name the prompt too).
const std::string kPrompt = "\nQUILLON>";

class PtyProgram {
 public:
  explicit PtyProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string prog = QUILLON_BINARY;
    argv.push_back(prog.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }

  void Send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits until `text` appears after what earlier waits consumed.
  bool WaitFor(const std::string& text) {
    auto end = Clock::now() + kDeadline;
    for (;;) {
      size_t at = out_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (Clock::now() >= end || !ReadSome(end)) return false;
    }
  }

  // The program's exit status once it ends; -1 when it does not end in time
  // or ends otherwise.
  int Wait() {
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      int st;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 256;
        return WIFEXITED(st) ? status_ : -1;
      }
      if (!ReadSome(std::min(end, Clock::now() + std::chrono::milliseconds(50)))) {
        // The terminal is closed; the program is about to be reaped.
        struct timespec t = {0, 10 * 1000 * 1000};
        nanosleep(&t, nullptr);
      }
    }
    return -1;
  }

  const std::string& output() const { return out_; }

 private:
  // Reads what the program wrote, waiting until `end` at most; false once
  // the terminal is closed.
  bool ReadSome(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    struct pollfd p = {master_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (r < 0) return errno == EINTR;
    if (r == 0) return true;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::string out_;
  size_t seen_ = 0;
};

class Pty : public TempDirTest {};

TEST_F(Pty, OneKeyAnswersAQuestionAndCtrlCAtThePromptEnds) {
  const Bytes image = Pattern(16, 1);
  Put("DISK.DSK", image);
  Put("IN.DSK", Pattern(16, 2));
  PtyProgram q({});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(q.WaitFor(kPrompt)) << q.output();
  q.Send("V DISK.DSK\r");
  ASSERT_TRUE(q.WaitFor(kPrompt)) << q.output();
  q.Send("R/D IN.DSK\r");
  ASSERT_TRUE(q.WaitFor("continue Y/N [N] ")) << q.output();
  q.Send("n");  // no Enter
  ASSERT_TRUE(q.WaitFor("n\r" + kPrompt)) << q.output();
  EXPECT_EQ(Get("DISK.DSK"), image);
  q.Send("\x03");
  EXPECT_EQ(q.Wait(), 0) << q.output();
}

TEST_F(Pty, CtrlCDuringACommandDoesNotInterruptIt) {
  const Bytes source = Pattern(16, 2);
  Put("DISK.DSK", Pattern(16, 1));
  Put("IN.DSK", source);
  PtyProgram q({"H"});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(q.WaitFor(kPrompt)) << q.output();
  q.Send("V DISK.DSK\r");
  ASSERT_TRUE(q.WaitFor(kPrompt)) << q.output();
  q.Send("R/D IN.DSK\r");
  ASSERT_TRUE(q.WaitFor("continue Y/N [N] ")) << q.output();
  q.Send("\x03");
  q.Send("y");
  ASSERT_TRUE(q.WaitFor("y\r\n\r\n\r    0.")) << q.output();
  ASSERT_TRUE(q.WaitFor("\r   15.\r" + kPrompt)) << q.output();
  EXPECT_EQ(Get("DISK.DSK"), source);
  q.Send("\x03");
  EXPECT_EQ(q.Wait(), 0) << q.output();
}

// With options on a terminal: the session shows its start-up text and
// prompt (but no echo line), and Ctrl-C at the prompt ends it with the
// status of the run so far.
TEST_F(Pty, WithOptionsCtrlCAtThePromptGivesTheRunsStatus) {
  Put("DISK.DSK", Pattern(16, 1));  // no volume: every mount fails
  PtyProgram q({"-i", "DISK.DSK"});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(q.WaitFor(kPrompt)) << q.output();
  EXPECT_EQ(q.output().find(" -i DISK.DSK"), std::string::npos) << q.output();  // no echo line
  q.Send("?\r");
  ASSERT_TRUE(q.WaitFor("DISK.DSK:[0,0]     VIRTUAL 16. blocks \r" + kPrompt)) << q.output();
  q.Send("F\r");
  ASSERT_TRUE(q.WaitFor("RSX diskette access error \r\n")) << q.output();
  ASSERT_TRUE(q.WaitFor(kPrompt)) << q.output();
  q.Send("\x03");
  EXPECT_EQ(q.Wait(), 1) << q.output();
}

// With options the running count of a whole-volume copy is drawn on a
// terminal (into a pipe it is not; see the command-line tests): the last
// block of each transfer of 128 blocks, then where the end was met.
TEST_F(Pty, WithOptionsTheWholeVolumeCountIsDrawnOnATerminal) {
  Put("DISK.DSK", Pattern(300, 1));
  PtyProgram q({"-i", "DISK.DSK", "C/D", "OUT.DSK"});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(q.WaitFor("\r  127.\r  255.\r  299.\r  300.")) << q.output();
  EXPECT_EQ(q.Wait(), 0) << q.output();
  EXPECT_EQ(Get("OUT.DSK"), Pattern(300, 1));
}

}  // namespace
}  // namespace quillon

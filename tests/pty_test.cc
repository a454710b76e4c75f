// The real program on a pseudo-terminal: keys without Enter and Ctrl-C.
// Every step waits for the text it expects (with a generous deadline), never
// for a fixed time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal.h"

namespace quillon {
namespace {

// A prompt at the start of a line (the start-up lines name the prompt too).
const std::string kPrompt = "\nQUILLON>";

// Waits for `text`; fails with what came instead when it does not come.
testing::AssertionResult Shows(Terminal& t, const std::string& text) {
  const std::string seen = t.Until(text);
  if (seen.find("<no " + text + ">") == std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << seen;
}

class Pty : public TempDirTest {};

TEST_F(Pty, OneKeyAnswersAQuestionAndCtrlCAtThePromptEnds) {
  const Bytes image = Pattern(16, 1);
  Put("DISK.DSK", image);
  Put("IN.DSK", Pattern(16, 2));
  Terminal q({});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(Shows(q, kPrompt));
  q.Type("V DISK.DSK\r");
  ASSERT_TRUE(Shows(q, kPrompt));
  q.Type("R/D IN.DSK\r");
  ASSERT_TRUE(Shows(q, "continue Y/N [N] "));
  q.Type("n");  // no Enter
  ASSERT_TRUE(Shows(q, "n\r" + kPrompt));
  EXPECT_EQ(Get("DISK.DSK"), image);
  q.Type("\x03");
  EXPECT_EQ(q.Exit(), 0);
}

TEST_F(Pty, CtrlCDuringACommandDoesNotInterruptIt) {
  const Bytes source = Pattern(16, 2);
  Put("DISK.DSK", Pattern(16, 1));
  Put("IN.DSK", source);
  Terminal q({"H"});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(Shows(q, kPrompt));
  q.Type("V DISK.DSK\r");
  ASSERT_TRUE(Shows(q, kPrompt));
  q.Type("R/D IN.DSK\r");
  ASSERT_TRUE(Shows(q, "continue Y/N [N] "));
  q.Type("\x03");
  q.Type("y");
  ASSERT_TRUE(Shows(q, "y\r\n\r\n\r    0."));
  ASSERT_TRUE(Shows(q, "\r   15.\r" + kPrompt));
  EXPECT_EQ(Get("DISK.DSK"), source);
  q.Type("\x03");
  EXPECT_EQ(q.Exit(), 0);
}

// With options on a terminal: the session shows its start-up text and
// prompt (but no echo line), and Ctrl-C at the prompt ends it with the
// status of the run so far.
TEST_F(Pty, WithOptionsCtrlCAtThePromptGivesTheRunsStatus) {
  Put("DISK.DSK", Pattern(16, 1));  // no volume: every mount fails
  Terminal q({"-i", "DISK.DSK"});
  ASSERT_TRUE(q.started());
  const std::string start = q.Until(kPrompt);
  ASSERT_EQ(start.find("<no "), std::string::npos) << start;
  EXPECT_EQ(start.find(" -i DISK.DSK"), std::string::npos) << start;  // no echo line
  q.Type("?\r");
  ASSERT_TRUE(Shows(q, "DISK.DSK:[0,0]     VIRTUAL 16. blocks \r" + kPrompt));
  q.Type("F\r");
  ASSERT_TRUE(Shows(q, "RSX diskette access error \r\n"));
  ASSERT_TRUE(Shows(q, kPrompt));
  q.Type("\x03");
  EXPECT_EQ(q.Exit(), 1);
}

// With options the running count of a whole-volume copy is drawn on a
// terminal (into a pipe it is not; see the command-line tests): the last
// block of each transfer of 128 blocks, then where the end was met.
TEST_F(Pty, WithOptionsTheWholeVolumeCountIsDrawnOnATerminal) {
  Put("DISK.DSK", Pattern(300, 1));
  Terminal q({"-i", "DISK.DSK", "C/D", "OUT.DSK"});
  ASSERT_TRUE(q.started());
  ASSERT_TRUE(Shows(q, "\r  127.\r  255.\r  299.\r  300."));
  EXPECT_EQ(q.Exit(), 0);
  EXPECT_EQ(Get("OUT.DSK"), Pattern(300, 1));
}

}  // namespace
}  // namespace quillon

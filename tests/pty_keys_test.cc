// The real program on a pseudo-terminal: stop keys, one-key answers and the
// terminal mode on every way out.
//
// Nothing here waits a fixed time.  A stop key is made to be waiting before
// the command starts by typing it in the same write as the command line: the
// line discipline hands the program the line alone, and the key stays in the
// terminal's queue until the program puts the terminal in key mode for the
// command, which the kernel does only after the whole write was taken in.
// A key typed together with the answer to a question is waiting once the
// answer has been read.  Every step then waits for the text it expects.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal.h"

namespace quillon {
namespace {

const std::string kPrompt = "QUILLON>";
const std::string kStatus = "DISK.DSK:[0,0]     VIRTUAL 800. blocks \r\n";

bool KeyMode(const struct termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

class PtyKeys : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Put("DISK.DSK", Bytes(800 * 512));
    Put("A.TXT", {'a', '\r', '\n'});
    Put("B.TXT", {'b', '\r', '\n'});
    Put("C.TXT", {'c', '\r', '\n'});
    std::filesystem::create_directory("OUT");
  }

  // Connects DISK.DSK, initialises it (the question answered with one key
  // and no Enter) and restores A.TXT, B.TXT and C.TXT into [2,2].
  void Prepare(Terminal& t) {
    ASSERT_TRUE(t.started());
    // The start-up lines name the prompt too: this one starts a line.
    const std::string start = t.Until("\r\n" + kPrompt);
    ASSERT_EQ(start.find("<no "), std::string::npos) << start;
    // At the prompt the line editor has the terminal: each key at once, and
    // Ctrl-C as a key.
    EXPECT_TRUE(KeyMode(t.Mode()) && !(t.Mode().c_lflag & ISIG));
    t.Type("V DISK.DSK\r");
    EXPECT_EQ(t.Until(kPrompt), "V DISK.DSK\r\n" + kPrompt);
    t.Type("I\r");
    EXPECT_EQ(t.Until("[N] "), "I\r\nNumber of headers 100. \r\n"
                               "Data on RSX device will be lost, continue Y/N [N] ");
    EXPECT_TRUE(KeyMode(t.Mode()));
    t.Type("y");
    EXPECT_EQ(t.Until(kPrompt), "y\r\n\r\n" + kPrompt);
    t.Type("U [2,2]\r");
    EXPECT_EQ(t.Until(kPrompt), "U [2,2]\r\n" + kPrompt);
    t.Type("R *.TXT [2,2]\r");
    EXPECT_EQ(t.Until(kPrompt), "R *.TXT [2,2]\r\n"
                                "\t    Text files restored: \r\n"
                                "A.TXT           to  [2,2] A.TXT        ;1\r\n"
                                "B.TXT           to  [2,2] B.TXT        ;1\r\n"
                                "C.TXT           to  [2,2] C.TXT        ;1\r\n" +
                                    kPrompt);
  }

  // The status line, typed at the prompt, shows that nothing typed before
  // is left over to join the line.
  void ExpectCleanPrompt(Terminal& t) {
    t.Type("?\r");
    EXPECT_EQ(t.Until(kPrompt), "?\r\n" + kStatus + kPrompt);
  }
};

// A key waiting when D, C, E, R or L starts stops it before its first file,
// with the closing lines of each command; the key is dropped before the next
// prompt.
TEST_F(PtyKeys, WaitingKeyStopsEachCommandBeforeItsFirstFile) {
  Terminal t({});
  Prepare(t);
  const struct {
    const char* line;
    const char* out;
  } commands[] = {
      {"D [2,2]", "\r\nTotal      0./0. blocks in 0. files\r\n"},
      {"C [2,2]*.* OUT\\", "\t    Text files copied: \r\n"},
      {"E [2,2]*.*;*", "\t\tFiles deleted:\r\n"},
      {"R *.TXT [2,2]", "\t    Text files restored: \r\nNo files restored\r\n"},
      {"L *.TXT", "\t  Directory   , files  *.TXT \r\nNo files found\r\n"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.line);
    t.Type(std::string(c.line) + "\rQ");
    EXPECT_EQ(t.Until(kPrompt), std::string(c.line) + "\r\nQ" + c.out + kPrompt);
    ExpectCleanPrompt(t);
  }
  // Nothing was copied, deleted or restored.
  EXPECT_TRUE(std::filesystem::is_empty("OUT"));
  t.Type("D [2,2]\r");
  const std::string listing = t.Until("files\r\n" + kPrompt);
  EXPECT_NE(listing.find("\r\nTotal      3./3. blocks in 3. files\r\n"), std::string::npos) << listing;
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

// A key typed with the answer to the overwrite question: the answer takes
// one key without Enter, the file is copied, and the waiting key stops the
// copy before the next file.
TEST_F(PtyKeys, KeyAfterAnAnswerStopsTheCopyAfterThatFile) {
  Put("OUT/A.TXT", {'o', 'l', 'd'});
  Terminal t({});
  Prepare(t);
  t.Type("C [2,2]*.* OUT\\\r");
  EXPECT_EQ(t.Until("[N] "), "C [2,2]*.* OUT\\\r\n\t    Text files copied: \r\n\r\n"
                             "[2,2]       A        .TXT;1       to OUT\\A.TXT\r\n"
                             "Output file OUT\\A.TXT already exists, overwrite ? Y/N/A/E/? [N] ");
  EXPECT_TRUE(KeyMode(t.Mode()));
  t.Type("yQ");
  EXPECT_EQ(t.Until(kPrompt), "y\r\n" + kPrompt);
  ExpectCleanPrompt(t);
  EXPECT_EQ(Get("OUT/A.TXT"), (Bytes{'a', '\r', '\n'}));
  EXPECT_FALSE(std::filesystem::exists("OUT/B.TXT"));
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

// The delete question takes one key without Enter, as the initialise and
// overwrite questions do: Y deletes the file, N keeps the next one.
TEST_F(PtyKeys, DeleteQuestionTakesOneKey) {
  Terminal t({});
  Prepare(t);
  t.Type("E [2,2]*.TXT;*\r");
  EXPECT_EQ(t.Until("[N] "), "E [2,2]*.TXT;*\r\n\t\tFiles deleted:\r\n"
                             " :[2,2]       A        .TXT;1       Y/N/G/E [N] ");
  EXPECT_TRUE(KeyMode(t.Mode()));
  t.Type("y");
  EXPECT_EQ(t.Until("[N] "), "y\r\n :[2,2]       B        .TXT;1       Y/N/G/E [N] ");
  t.Type("n");
  EXPECT_EQ(t.Until("[N] "), "n\r\n :[2,2]       C        .TXT;1       Y/N/G/E [N] ");
  t.Type("e");
  EXPECT_EQ(t.Until(kPrompt), "e\r\n" + kPrompt);
  t.Type("D [2,2]\r");
  const std::string listing = t.Until("files\r\n" + kPrompt);
  EXPECT_NE(listing.find("\r\nTotal      2./2. blocks in 2. files\r\n"), std::string::npos) << listing;
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

// Every way out leaves the terminal as the program found it: Ctrl-C or the
// end of input at the prompt, the end of a one-shot command (also one that
// was waiting for a key), a line that does not parse, and a termination
// signal while the terminal is in key mode.
TEST_F(PtyKeys, TerminalModeIsRestoredOnEveryExit) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* question;  // waited for before `keys`, or ""
    const char* keys;      // typed at the prompt or the question
    int signal;            // sent instead of keys when not 0
    int status;
  } exits[] = {
      {"Ctrl-C at the prompt", {}, "", "\x03", 0, 0},
      {"end of input at the prompt", {}, "", "\x04", 0, 0},
      {"one-shot command after a question", {"I"}, "[N] ", "n", 0, 1},
      {"one-shot command", {"?"}, "", "", 0, 1},
      {"line that does not parse", {"Q"}, "", "", 0, 3},
      {"termination at a question", {"I"}, "[N] ", "", SIGTERM, 128 + SIGTERM},
  };
  for (const auto& e : exits) {
    SCOPED_TRACE(e.name);
    Terminal t(e.args);
    ASSERT_TRUE(t.started());
    const std::string first =
        t.Until(*e.question ? e.question : e.args.empty() ? "\r\n" + kPrompt : "\n");
    ASSERT_EQ(first.find("<no "), std::string::npos) << first;
    if (*e.question) {
      EXPECT_TRUE(KeyMode(t.Mode()));
    }
    if (e.signal) {
      t.Signal(e.signal);
    } else if (*e.keys) {
      t.Type(e.keys);
    }
    EXPECT_EQ(t.Exit(), e.status);
    EXPECT_TRUE(SameMode(t.Mode(), t.initial()));
  }
}

}  // namespace
}  // namespace quillon

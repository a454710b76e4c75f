// The real program on a pseudo-terminal: editing the command line, the
// lines typed before, Ctrl-C and Ctrl-D at the prompt, a line too long.
//
// What an editing key did is seen in the line the program runs, not in how
// the terminal redraws it: V names the file it could not open, so
// "File ABC opening error" shows that the keys left "V ABC".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal.h"

namespace quillon {
namespace {

const std::string kPrompt = "QUILLON>";
const std::string kStatus = "A:[0,0]     RX-50 800. blocks \r\n";

class PtyEditing : public TempDirTest {
 protected:
  // The program on a terminal with a known type, its start-up text read.
  static void Start(Terminal& t) {
    ASSERT_TRUE(t.started());
    const std::string start = t.Until("\r\n" + kPrompt);
    ASSERT_EQ(start.find("<no "), std::string::npos) << start;
  }

  // Types `keys` and Enter; returns what the program shows up to the next
  // prompt.
  static std::string Line(Terminal& t, const std::string& keys) {
    t.Type(keys + "\r");
    return t.Until(kPrompt);
  }

  static bool Opened(const std::string& shown, const std::string& name) {
    return shown.find("File " + name + " opening error") != std::string::npos;
  }
};

TEST_F(PtyEditing, KeysEditTheLineAsAShellsDo) {
  const struct {
    const char* name;
    const char* keys;
  } cases[] = {
      {"Left, then typing inserts", "V AC\x1b[DB"},
      {"Left and Right", "V AC\x1b[D\x1b[D\x1b[CB"},
      {"Home and End", "AB\x1b[HV \x1b[FC"},
      {"Home and End of the keypad", "AB\x1bOHV \x1bOFC"},
      {"Ctrl-A and Ctrl-E", "AB\x01V \x05" "C"},
      {"Backspace", "V ABX\x7f" "C"},
      {"Delete", "V ABXC\x1b[D\x1b[D\x1b[3~"},
      {"Ctrl-D inside the line deletes", "V ABXC\x1b[D\x1b[D\x04"},
      {"Ctrl-U drops what is typed", "V XYZ\x15V ABC"},
  };
  Terminal t({}, {"TERM=vt100"});
  Start(t);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = Line(t, c.keys);
    EXPECT_TRUE(Opened(shown, "ABC")) << shown;
  }
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

// Letters beyond ASCII are typed and edited as the user's locale has them:
// one key Left passes over one letter, whatever its bytes.
TEST_F(PtyEditing, LettersOfTheUsersLocale) {
  Terminal t({}, {"TERM=vt100", "LC_ALL=C.UTF-8"});
  Start(t);
  const std::string shown = Line(t, "V \xc3\xa9" "BC\x1b[D\x1b[D\x1b[DA");
  EXPECT_TRUE(Opened(shown, "A\xc3\xa9" "BC")) << shown;
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

TEST_F(PtyEditing, UpDownAndCtrlRRecallTheLinesOfTheSession) {
  Terminal t({}, {"TERM=vt100"});
  Start(t);
  EXPECT_TRUE(Opened(Line(t, "V ONE"), "ONE"));
  EXPECT_TRUE(Opened(Line(t, "V TWO"), "TWO"));
  std::string shown = Line(t, "\x1b[A\x1b[A");
  EXPECT_TRUE(Opened(shown, "ONE")) << shown;
  shown = Line(t, "\x1b[A\x1b[A\x1b[B");
  EXPECT_TRUE(Opened(shown, "ONE")) << shown;  // ONE, TWO, ONE: Up twice and Down
  shown = Line(t, "\x1b[A\x1b[A\x1b[DX");
  EXPECT_TRUE(Opened(shown, "TWXO")) << shown;  // a recalled line is edited as typed
  shown = Line(t, "\x12TW");
  EXPECT_TRUE(Opened(shown, "TWXO")) << shown;  // the latest line holding "TW"
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

// Ctrl-C on a line with text drops the line and prompts again; on an empty
// line it ends the program, with status 0 or, with options, the status of
// the run so far.  Ctrl-D on an empty line ends it after a line end, as the
// end of input does.  Either way the terminal is as it was.
TEST_F(PtyEditing, CtrlCAndCtrlDAtThePrompt) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* last;
    int status;
  } cases[] = {
      {"Ctrl-C", {}, "\x03", 0},
      {"Ctrl-D", {}, "\x04", 0},
      {"Ctrl-C with options", {"-r"}, "\x03", 1},
      {"Ctrl-D with options", {"-r"}, "\x04", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t(c.args, {"TERM=vt100", "QUILLON_HISTORY="});
    Start(t);
    t.Type("V ABC\x03");
    std::string shown = t.Until(kPrompt);
    EXPECT_NE(shown.find("^C\r\n"), std::string::npos) << shown;
    shown = Line(t, "?");
    EXPECT_FALSE(Opened(shown, "ABC")) << shown;  // the half line is gone
    EXPECT_NE(shown.find(kStatus), std::string::npos) << shown;
    if (c.status != 0) {
      EXPECT_TRUE(Opened(Line(t, "V NONE"), "NONE"));  // the run fails
    }
    t.Type(c.last);
    shown = t.Until("\r\n");
    EXPECT_EQ(shown.find("<no "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("^D"), std::string::npos) << shown;  // a line end alone
    EXPECT_EQ(t.Exit(), c.status);
    EXPECT_TRUE(SameMode(t.Mode(), t.initial()));
  }
}

TEST_F(PtyEditing, ALineLongerThanTheCommandLanguageHoldsIsRefused) {
  Terminal t({}, {"TERM=vt100"});
  Start(t);
  const std::string name(77, 'N');  // "V " and 77 letters: 79 characters
  std::string shown = Line(t, "V " + name);
  EXPECT_TRUE(Opened(shown, name)) << shown;
  shown = Line(t, "V " + name + "N");
  EXPECT_NE(shown.find("Command line too long: at most 79 characters\r\n"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("opening error"), std::string::npos) << shown;
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 0);
}

// With options the lines typed are kept for the next session: under
// $XDG_STATE_HOME, else ~/.local/state, or in $QUILLON_HISTORY; not at all
// when that is empty, nor without options.
TEST_F(PtyEditing, HistoryOfEarlierSessions) {
  const std::string here = dir;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string file;  // "" when none is kept
  } cases[] = {
      {"state home", {"-r"}, {"XDG_STATE_HOME=" + here + "/state", "QUILLON_HISTORY"},
       here + "/state/quillon/history"},
      {"home", {"-r"}, {"XDG_STATE_HOME", "HOME=" + here + "/home", "QUILLON_HISTORY"},
       here + "/home/.local/state/quillon/history"},
      {"named file", {"-r"}, {"QUILLON_HISTORY=" + here + "/named"}, here + "/named"},
      {"empty variable", {"-r"}, {"XDG_STATE_HOME=" + here + "/off", "QUILLON_HISTORY="}, ""},
      {"without options", {}, {"XDG_STATE_HOME=" + here + "/plain", "QUILLON_HISTORY"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = c.env;
    env.push_back("TERM=vt100");
    {
      Terminal first(c.args, env);
      Start(first);
      EXPECT_TRUE(Opened(Line(first, "V ONE"), "ONE"));
      first.Type("\x04");
      EXPECT_GE(first.Exit(), 0);
    }
    Terminal second(c.args, env);
    Start(second);
    // Up recalls "V ONE" when the history was kept; "?" follows it.
    const std::string shown = Line(second, "\x1b[A?");
    if (c.file.empty()) {
      EXPECT_NE(shown.find(kStatus), std::string::npos) << shown;
    } else {
      EXPECT_TRUE(Opened(shown, "ONE?")) << shown;
      struct stat st {};
      ASSERT_EQ(stat(c.file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    second.Type("\x04");
    EXPECT_GE(second.Exit(), 0);
  }
  for (const char* none : {"off", "plain"}) EXPECT_FALSE(std::filesystem::exists(here + "/" + none));
}

}  // namespace
}  // namespace quillon

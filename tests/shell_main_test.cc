// The command loop: start-up, one-shot and interactive modes, the shell's own
// commands (drive, directory, disk types, V, ?), in-process with a scripted
// console and through the real program with piped input.
#include "shell/quillon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/messages.h"
#include "shell/help.h"
#include "shell/parse.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

const std::string kPrompt = "QUILLON>";

std::string StartUpLines() {
  FakeConsole con;
  RSX_PARSS(nullptr, nullptr, nullptr);
  return con.out;
}

std::string HelpScreen() {
  FakeConsole con;
  RSX_HELP();
  return con.out;
}

struct Session {
  int status;
  std::string out;
};

// Runs the program in-process with `args` after the program name and
// `lines` as the lines typed at the prompt; `keys` answer questions.
Session RunShell(std::vector<std::string> args, std::deque<std::string> lines = {},
            std::deque<int> keys = {}) {
  FakeConsole con;
  con.lines = std::move(lines);
  con.keys = std::move(keys);
  std::string prog = "quillon";
  std::vector<char*> argv{prog.data()};
  for (std::string& a : args) argv.push_back(a.data());
  int status = QuillonMain(static_cast<int>(argv.size()), argv.data());
  // The program's interrupt handler must not outlive it in the test process.
  signal(SIGINT, SIG_DFL);
  return {status, con.out};
}

// What an interactive session printed after its first prompt.
std::string AfterFirstPrompt(const std::vector<std::string>& lines, std::deque<int> keys = {}) {
  Session s = RunShell({}, {lines.begin(), lines.end()}, std::move(keys));
  EXPECT_EQ(s.status, 0);
  const std::string start = "quillon \n" + StartUpLines() + kPrompt;
  EXPECT_EQ(s.out.rfind(start, 0), 0u);
  return s.out.substr(std::min(start.size(), s.out.size()));
}

TEST(Shell, StartsOneShotOrInteractive) {
  const std::string msg = msg11;
  const struct {
    std::vector<std::string> args;
    std::deque<std::string> lines;
    int status;
    std::string out;
  } cases[] = {
      {{}, {}, 0, "quillon \n" + StartUpLines() + kPrompt},
      {{"Q"}, {}, 3, "quillon Q \n" + msg},
      {{"H"}, {}, 0, "quillon H \n" + HelpScreen() + kPrompt},
      {{"help", "me"}, {}, 0, "quillon help me \n" + HelpScreen() + kPrompt},
      {{"B:"}, {"?"}, 0, "quillon B: \n" + kPrompt + "B:[0,0]     RX-50 800. blocks \n" + kPrompt},
      {{"[2,2]"}, {"?"}, 0, "quillon [2,2] \n" + kPrompt + "A:[2,2]     RX-50 800. blocks \n" + kPrompt},
      // Any other command runs once; the lines after it are never read.
      {{"S"}, {"?"}, 1, "quillon S \n"},
      {{"m", "x"}, {}, 1, "quillon m x \n"},
      {{"?"}, {}, 1, "quillon ? \nA:[0,0]     RX-50 800. blocks \n"},
      // "E" alone becomes the line "E ": a deletion without a specification.
      {{"E"}, {}, 1, "quillon E \n" + msg},
      // Arguments that do not fit one command line are refused whole.
      {{"S", std::string(77, ' ')}, {}, 3, "quillon S " + std::string(77, ' ') + " \n" + msg},
  };
  for (const auto& c : cases) {
    Session s = RunShell(c.args, c.lines);
    EXPECT_EQ(s.status, c.status) << c.out;
    EXPECT_EQ(s.out, c.out);
  }
}

TEST(Shell, KeepsDefaultDriveDirectoryAndDiskType) {
  const std::string msg = msg11;
  const struct {
    std::vector<std::string> lines;
    std::string out;
  } cases[] = {
      {{"S", "B:", "?"}, kPrompt + kPrompt + "B:[0,0]     SSDD 800. blocks \n" + kPrompt},
      {{"B:", "?"}, kPrompt + "B:[0,0]     RX-50 800. blocks \n" + kPrompt},
      {{"Y", "?", "Z", "?", "x", "?"},
       kPrompt + "A:[0,0]     DSDD 1600. blocks \n" + kPrompt + kPrompt +
           "A:[0,0]     DSHD 2400. blocks \n" + kPrompt + kPrompt + "A:[0,0]     RX-50 800. blocks \n" +
           kPrompt},
      // A directory alone keeps the drive, a drive alone the directory.
      {{"[1,2]", "?", "c:", "?", "d:[3,3]", "?"},
       kPrompt + "A:[1,2]     RX-50 800. blocks \n" + kPrompt + kPrompt +
           "C:[1,2]     RX-50 800. blocks \n" + kPrompt + kPrompt + "D:[3,3]     RX-50 800. blocks \n" +
           kPrompt},
      {{"  ", "?"}, StartUpLines() + kPrompt + "A:[0,0]     RX-50 800. blocks \n" + kPrompt},
      // A line with Ctrl-U is dropped unparsed.
      {{"S\x15", "?"}, kPrompt + "A:[0,0]     RX-50 800. blocks \n" + kPrompt},
      // 79 characters run; 80 are refused and no part of them runs.
      {{"S" + std::string(78, ' '), "?"}, kPrompt + "A:[0,0]     SSDD 800. blocks \n" + kPrompt},
      {{"S" + std::string(79, ' '), "?"}, msg + kPrompt + "A:[0,0]     RX-50 800. blocks \n" + kPrompt},
      {{"E ", "Q", "M anything", "b:?"}, msg + kPrompt + msg + kPrompt + kPrompt + msg + kPrompt},
      {{"V", "?", "S", "?"},
       msg + kPrompt + "Invalid virtual device \n" + kPrompt + kPrompt + "A:[0,0]     SSDD 800. blocks \n" +
           kPrompt},
  };
  for (const auto& c : cases) EXPECT_EQ(AfterFirstPrompt(c.lines), c.out) << c.lines[0];
}

// A long default directory leaves little room behind it: a specification
// that would not fit is refused, but a new directory is always taken.
TEST(Shell, RefusesSpecificationsThatDoNotFitBehindTheDefaultDirectory) {
  const std::string dir = "[" + std::string(76, '1') + "]";  // 78 characters
  const std::string msg = msg11;
  EXPECT_EQ(AfterFirstPrompt({dir, "?", "D XY", "E XY", "T XY", "[1,2]", "?"}),
            kPrompt + "A:" + dir + "     RX-50 800. blocks \n" + kPrompt + msg + kPrompt + msg + kPrompt +
                msg + kPrompt + kPrompt + "A:[1,2]     RX-50 800. blocks \n" + kPrompt);
}

class ShellImage : public TempDirTest {};

// Each case: V with the typed name, then ?.  A connection prints nothing.
TEST_F(ShellImage, ConnectsOrRefusesImageFiles) {
  const std::string refused = "Invalid virtual device \n";
  const struct {
    const char* host_name;  // nullptr: no such file
    size_t bytes;
    const char* typed;
    std::string v_out;
    std::string status;
  } cases[] = {
      {"EMPTY.DSK", 0, "EMPTY.DSK", "", "EMPTY.DSK:[0,0]     VIRTUAL 0. blocks \n"},
      {"D16.DSK", 16 * 512, "D16.DSK", "", "D16.DSK:[0,0]     VIRTUAL 16. blocks \n"},
      {"D4096.DSK", 4096 * 512, "d4096.dsk", "", "D4096.DSK:[0,0]     VIRTUAL 4096. blocks \n"},
      {"lower.dsk", 16 * 512, "lower.dsk", "", "LOWER.DSK:[0,0]     VIRTUAL 16. blocks \n"},
      // Any whole number of blocks up to the most a volume addresses.
      {"D494.DSK", 494 * 512, "D494.DSK", "", "D494.DSK:[0,0]     VIRTUAL 494. blocks \n"},
      {"D808.DSK", 808 * 512, "D808.DSK", "", "D808.DSK:[0,0]     VIRTUAL 808. blocks \n"},
      {"D4097.DSK", 4097 * 512, "D4097.DSK", "", "D4097.DSK:[0,0]     VIRTUAL 4097. blocks \n"},
      {"RK05.DSK", 4872 * 512, "RK05.DSK", "", "RK05.DSK:[0,0]     VIRTUAL 4872. blocks \n"},
      {"RL02.DSK", 20480 * 512, "RL02.DSK", "", "RL02.DSK:[0,0]     VIRTUAL 20480. blocks \n"},
      {"MAX.DSK", size_t{1044480} * 512, "MAX.DSK", "", "MAX.DSK:[0,0]     VIRTUAL 1044480. blocks \n"},
      {"R1045390.DSK", size_t{1045390} * 512, "R1045390.DSK", "", "R1045390.DSK:[0,0]     VIRTUAL 1045390. blocks \n"},
      {"TOP.DSK", size_t{1} << 33, "TOP.DSK", "", "TOP.DSK:[0,0]     VIRTUAL 16777216. blocks \n"},
      {"BIG.DSK", ((size_t{1} << 24) + 1) * 512, "BIG.DSK", "Invalid file BIG.DSK length: blocks > 16777216 \n",
       refused},
      // RX01 and RX02 simulator images, by their size.
      {"RX01.DSK", 256256, "RX01.DSK", "", "RX01.DSK:[0,0]     VIRTUAL 494. blocks RX01 order \n"},
      {"RX02.DSK", 512512, "RX02.DSK", "", "RX02.DSK:[0,0]     VIRTUAL 988. blocks RX02 order \n"},
      // 800 blocks of zeros hold a home block neither way: logical.
      {"D800.DSK", 800 * 512, "D800.DSK", "", "D800.DSK:[0,0]     VIRTUAL 800. blocks \n"},
      {"ODD.DSK", 16 * 512 + 1, "ODD.DSK", "File ODD.DSK length is not a multiple of 512 \n", refused},
      {"ODD01.DSK", 256256 - 512, "ODD01.DSK", "File ODD01.DSK length is not a multiple of 512 \n", refused},
      {nullptr, 0, "NONE.DSK", "File NONE.DSK opening error\n", refused},
      // A character device has no blocks.
      {nullptr, 0, "nul", "File NUL opening error\n", refused},
  };
  for (const auto& c : cases) {
    if (c.host_name != nullptr) {
      Put(c.host_name, {});
      std::filesystem::resize_file(c.host_name, c.bytes);  // sparse
    }
    EXPECT_EQ(AfterFirstPrompt({std::string("V ") + c.typed, "?"}), c.v_out + kPrompt + c.status + kPrompt)
        << c.typed;
  }
}

TEST_F(ShellImage, ImageCopiesWorkOnTheConnectedImageButNeverOverwriteIt) {
  const Bytes image = Pattern(16, 1), source = Pattern(16, 2);
  Put("DISK.DSK", image);
  Put("SRC.DSK", source);
  // C/D onto the connected image itself, under any spelling, is refused.
  EXPECT_EQ(AfterFirstPrompt({"V DISK.DSK", "C/D disk.dsk", "C/D COPY.DSK"}),
            kPrompt + "File DISK.DSK opening error\n" + kPrompt + "\n" +
                [] {
                  std::string p;
                  char b[16];
                  for (int n = 0; n <= 16; ++n) {
                    std::snprintf(b, sizeof b, "\r %4d.", n);
                    p += b;
                  }
                  return p;
                }() +
                "\n" + kPrompt);
  EXPECT_EQ(Get("DISK.DSK"), image);
  EXPECT_EQ(Get("COPY.DSK"), image);
  // R/D takes its file from the RSX side of the line and writes the image.
  std::string out = AfterFirstPrompt({"V DISK.DSK", "R/D src.dsk"}, {'y'});
  EXPECT_EQ(out.rfind(kPrompt + msgrd3 + "y\n\n\r    0.", 0), 0u) << out;
  EXPECT_EQ(Get("DISK.DSK"), source);
}

// The real program with piped input, run by the shell in a temporary
// directory.
class ShellBinary : public TempDirTest {
 protected:
  Session Program(const std::string& args, const std::string& input) {
    Put("input.txt", Bytes(input.begin(), input.end()));
    std::string cmd = std::string("'") + QUILLON_BINARY + "' " + args + " >output.txt";
    cmd += input == "<closed>" ? " <&-" : " <input.txt";
    int raw = std::system(cmd.c_str());
    Bytes out = Get("output.txt");
    EXPECT_TRUE(WIFEXITED(raw)) << cmd;
    return {WEXITSTATUS(raw), std::string(out.begin(), out.end())};
  }
};

TEST_F(ShellBinary, ExitStatusesAndPipedInput) {
  const std::string echo = std::string(QUILLON_BINARY) + " ";
  Session s = Program("Q", "");
  EXPECT_EQ(s.status, 3);
  EXPECT_EQ(s.out, echo + "Q \n" + msg11);

  EXPECT_EQ(Program("D 'B:[*]'", "").status, 1);

  s = Program("", "");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, echo + "\n" + StartUpLines() + kPrompt);

  s = Program("", "S\nB:\n?\n");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, echo + "\n" + StartUpLines() + kPrompt + kPrompt + kPrompt +
                       "B:[0,0]     SSDD 800. blocks \n" + kPrompt);

  // With standard input closed the image file may get descriptor 0; it is
  // still a connection.
  Put("DISK.DSK", Pattern(16, 3));
  s = Program("V DISK.DSK", "<closed>");
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, echo + "V DISK.DSK \n");
}

}  // namespace
}  // namespace quillon

// With options the failures say where and why: each line of a script names
// its number, an opening error ends with the system's reason, and questions
// stand on standard error beside the failures.  Without options the texts
// stay as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/messages.h"
#include "tests/support/program.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/volume_builder.h"

namespace quillon {
namespace {

const std::string kNoVolume =
    "RSX diskette access error \nInvalid disk structure \nMay be not RSX disk \n";

class CliMessages : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    VolumeBuilder b;
    BuildSample(b);
    Put("S.DSK", b.bytes());
    Put("ZERO.DSK", Bytes(16 * 512));
    std::filesystem::create_directory("SUB");
  }
};

// Every line of the failure reports of a script line begins with its
// number, blank lines and dropped lines counted; questions and their answers
// are not numbered, and come in their place among the failures.
TEST_F(CliMessages, ScriptFailuresNameTheirLine) {
  const std::string too_long = "D " + std::string(78, 'X') + "\n";
  const auto at = [](int n, const std::string& text) {
    std::string out, line;
    for (char c : text) {
      line += c;
      if (c == '\n') {
        out += "script line " + std::to_string(n) + ": " + line;
        line.clear();
      }
    }
    return out;
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string script;
    int status;
    std::string err;
  } cases[] = {
      {"a line that is no command", {"-i", "S.DSK"}, "?\nQ\n", 3, at(2, msg11)},
      {"blank and dropped lines count", {"-i", "S.DSK"}, "\n  \n\x15Q\nQ\n", 3, at(4, msg11)},
      {"a line too long", {"-i", "S.DSK"}, "?\n" + too_long, 3,
       at(2, "Command line too long: at most 79 characters\n")},
      {"a failure of several lines", {"-i", "ZERO.DSK"}, "?\nF\n", 1, at(2, kNoVolume)},
      {"failures of two lines", {"-i", "ZERO.DSK"}, "F\nD\n", 1, at(1, kNoVolume) + at(2, kNoVolume)},
      {"lines with CR LF", {"-i", "S.DSK"}, "?\r\nC [2,2]NONE.TXT\r\n", 1,
       at(2, "File [2,2]NONE.TXT not found \n")},
      {"a question among failures", {"-n", "-i", "S.DSK"}, "C [2,2]NONE.TXT\nI\nQ\n", 3,
       at(1, "File [2,2]NONE.TXT not found \n") + msgi + "N\n" + at(3, msg11)},
      {"a line that answers a question counts", {"-i", "S.DSK"}, "I\nn\nQ\n", 3,
       msgi + std::string("n\n") + at(3, msg11)},
      {"the last line without its line end", {"-i", "S.DSK"}, "?\nQ", 3, at(2, msg11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Quillon(c.args, c.script);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// Opening a host file or an image fails with the system's reason; the same
// failure without options is said as it always was.
TEST_F(CliMessages, OpeningErrorsGiveTheSystemsReason) {
  const std::string enoent = ": No such file or directory\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-i", "missing.img", "D"}, "File missing.img opening error" + enoent},
      {{"-i", "missing.zip:A.DSK", "D"}, "File missing.zip:A.DSK opening error" + enoent},
      {{"-i", "SUB", "D"}, "File SUB opening error: Is a directory\n"},
      // A missing folder is made; one under a plain file cannot be.
      {{"-i", "S.DSK", "C/B", "[2,2]BIN.TSK", "S.DSK/SUB/"},
       "File S.DSK/SUB/BIN.TSK opening error: Not a directory\n"},
      {{"-i", "S.DSK", "C/D", "NODIR/COPY.DSK"}, "File NODIR/COPY.DSK opening error" + enoent},
      {{"-i", "S.DSK", "-y", "R/D", "missing.dsk"}, "Input file MISSING.DSK opening error" + enoent},
      {{"-i", "S.DSK", "D", "[2,2]", "NODIR/LIST.TXT"}, "File NODIR/LIST.TXT opening error" + enoent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const Outcome r = Quillon(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // A file the user may not read; a privileged user reads it all the same.
  Put("LOCKED.DSK", Bytes(16 * 512));
  chmod("LOCKED.DSK", 0);
  const int fd = open("LOCKED.DSK", O_RDONLY);
  if (fd >= 0) {
    close(fd);
  } else {
    EXPECT_EQ(Quillon({"-i", "LOCKED.DSK", "D"}).err, "File LOCKED.DSK opening error: Permission denied\n");
  }
  // Without options: the text alone, with the rest of the output.
  const Outcome plain = Quillon({"V", "missing.img"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, std::string(QUILLON_BINARY) + " V missing.img \nFile MISSING.IMG opening error\n");
  EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace quillon

// The program as a Linux command: options before the command, answers given
// once for the run, exit statuses, failures on standard error, read-only
// images and dated copies.  Everything runs the real binary and compares its
// standard output, standard error and exit status with literal text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "commands/messages.h"
#include "volume/header_code.h"
#include "platform/format.h"
#include "shell/help.h"
#include "shell/options.h"
#include "shell/parse.h"
#include "tests/support/fake_console.h"
#include "tests/support/program.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/volume_builder.h"

namespace quillon {
namespace {

const std::string kVolumes = std::string(QUILLON_SOURCE_DIR) + "/../shared/fixtures/volumes/";

std::string HelpScreen() {
  FakeConsole con;
  RSX_HELP();
  return con.out;
}

const std::string kTry = "Try 'quillon --help' for more information.\n";
const std::string kText = "\t    Text files copied: \n";
const std::string kBinary = "\t    Binary files copied: \n";
const std::string kDeleted = "\t\tFiles deleted:\n";
const std::string kListing22 =
    "\n\t  RSX-11M diskette directory   :[2,2]       \n"
    "BIN      .TSK;1           2./2      C    15-JUL-92  08:08:41 \n"
    "           2./2. blocks in 1. files\n"
    "\nTotal      2./2. blocks in 1. files\n";
const std::string kNoFiles = "\nTotal      0./0. blocks in 0. files\n";
const std::string kFree =
    "\t\t\t RSX-11M diskette  : \n"
    "   714.  blocks are free,           86.  blocks  used out of    800.\n"
    "    48.  file headers are free,     16.  headers used out of     64.\n";

// The line of a copied file, and of a file offered for deletion.
std::string Report(const char* dir, const char* name, const char* type, const char* ver,
                   const std::string& to) {
  return Format("%-11s %-9s.%-3s;%-6s  to %s\n", dir, name, type, ver, to.c_str());
}
std::string Offered(const char* dir, const char* name, const char* type, const char* ver) {
  return Format(" :%-11s %-9s.%-3s;%-6s  Y/N/G/E [N] ", dir, name, type, ver);
}

std::string Question(const std::string& file, char answer) {
  return Format(msg3, file.c_str()) + answer + "\n";
}

// What a whole-volume copy of `blocks` blocks prints around its count,
// which with options is drawn only on a terminal: into a pipe or a file
// only the line ends.
std::string Progress(int blocks) {
  (void)blocks;
  return "\n\n";
}

class Cli : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    VolumeBuilder b;
    BuildSample(b);
    image = b.bytes();
    Put("S.DSK", image);
    Put("HELLO.TXT", {'h', 'i', '\r', '\n'});
    Put("BLOCK.BIN", Bytes(512, 7));
    Put("ODD.DSK", Bytes(1000, 0));
    std::filesystem::create_directory("OUT");
  }
  void CheckReadOnly(const std::vector<std::string>& wrapper, const std::vector<std::string>& opts,
                     const std::string& image_name, const std::string& note);
  Bytes image;
};

TEST_F(Cli, StatusesAndStreamsOfOneCommand) {
  const Expect cases[] = {
      // A listing: only the listing, on standard output.
      {{"-i", "S.DSK", "D", "[2,2]"}, "", 0, kListing22, ""},
      {{"--image", "S.DSK", "D", "[2,2]"}, "", 0, kListing22, ""},
      {{"--image=S.DSK", "F"}, "", 0, kFree, ""},
      // A directory that exists but holds no match is no failure; one that
      // does not exist is, as for ls.
      {{"-i", "S.DSK", "D", "[2,2]NONE.*"}, "", 0, kNoFiles, ""},
      {{"-i", "S.DSK", "D", "[7,7]"}, "", 1, kNoFiles, "Directory [7,7] does not exist \n"},
      {{"-i", "S.DSK", "D", "[NOSUCH]*.*"}, "", 1, kNoFiles, "Directory [NOSUCH] does not exist \n"},
      // Nothing to copy, type or delete.
      {{"-i", "S.DSK", "C", "[2,2]NONE.TXT"}, "", 1, kText, "File [2,2]NONE.TXT not found \n"},
      // T's data alone go to standard output; its heading and file lines
      // go with the failures.
      {{"-i", "S.DSK", "T", "NONE.TXT"}, "", 1, "", kText + "File [0,0]NONE.TXT not found \n"},
      {{"-i", "S.DSK", "-y", "E", "[1,54]NONE.TXT;*"}, "", 1, kDeleted,
       "File [1,54]NONE.TXT;* not found \n"},
      {{"-i", "S.DSK", "R", "NONE.*", "[2,2]"}, "", 1, "\t    Text files restored: \n",
       "File NONE.* not found \nNo files restored\n"},
      // The error table goes to standard error too.
      {{"-i", "S.DSK", "T", "[2,2]BIN.TSK"}, "", 1, "",
       kText + "\n" + Report("[2,2]", "BIN", "TSK", "1", "CON") +
           "Bad file structure \nMay be binary file \nFile [2,2]BIN.TSK;1 not copied \n"},
      {{"-i", "S.DSK", "U", "[2,2]"}, "", 1, "", "Directory [2,2] already exists \n"},
      // An image V refuses ends the run before the command, with V's text
      // and the name as typed.
      {{"-i", "ODD.DSK", "D"}, "", 1, "", "File ODD.DSK length is not a multiple of 512 \n"},
      {{"-i", "missing.dsk", "D"}, "", 1, "", "File missing.dsk opening error: No such file or directory\n"},
      {{"-i", "HELLO.TXT", "D"}, "", 1, "", "File HELLO.TXT length is not a multiple of 512 \n"},
      // Lines that are no commands, and commands without their operand.
      {{"-i", "S.DSK", "Q"}, "", 3, "", msg11},
      {{"-i", "S.DSK", "E"}, "", 3, "", msg11},
      {{"-i", "S.DSK", "C/D"}, "", 3, "", msg11},
      // The shell's own commands and H run once, and succeed.
      {{"-i", "S.DSK", "?"}, "", 0, "S.DSK:[0,0]     VIRTUAL 800. blocks \n", ""},
      {{"-i", "S.DSK", "H"}, "", 0, HelpScreen(), ""},
      {{"-r", "B:"}, "", 0, "", ""},
      // Usage errors.
      {{"-x"}, "", 2, "", "quillon: unknown option '-x'\n" + kTry},
      {{"--bogus", "D"}, "", 2, "", "quillon: unknown option '--bogus'\n" + kTry},
      {{"-"}, "", 2, "", "quillon: unknown option '-'\n" + kTry},
      {{"-i"}, "", 2, "", "quillon: option '-i' needs a file name\n" + kTry},
      {{"--image"}, "", 2, "", "quillon: option '--image' needs a file name\n" + kTry},
      {{"--yes=1"}, "", 2, "", "quillon: option '--yes' takes no value\n" + kTry},
      {{"-yn", "D"}, "", 2, "", "quillon: options -y and -n exclude each other\n" + kTry},
      {{"-i", "S.DSK", "-i", "S.DSK"}, "", 2, "", "quillon: only one image may be given\n" + kTry},
      {{"--mount", "m"}, "", 2, "", "quillon: --mount needs an image (-i FILE)\n" + kTry},
      {{"-i", "S.DSK", "--mount", "m", "D"}, "", 2, "", "quillon: --mount takes no command\n" + kTry},
      {{"-i", "S.DSK", "--mount"}, "", 2, "", "quillon: option '--mount' needs a folder\n" + kTry},
      {{"-i", "S.DSK", "--mount=m", "--mount=n"}, "", 2, "",
       "quillon: only one mount folder may be given\n" + kTry},
      {{"-i", "S.DSK", "--text", "D"}, "", 2, "",
       "quillon: options --background, --text and --highest-only go with --mount\n" + kTry},
      {{"-i", "S.DSK", "--background=1", "--mount", "m"}, "", 2, "",
       "quillon: option '--background' takes no value\n" + kTry},
      {{"-h"}, "", 0, UsageText(), ""},
      {{"-y", "--help", "-x"}, "", 0, UsageText(), ""},
      {{"--version"}, "", 0, VersionText(), ""},
      // Options end at the first word that is none; "--" ends them too.
      {{"-ri", "S.DSK", "--", "D", "[2,2]"}, "", 0, kListing22, ""},
      {{"-iS.DSK", "F", "-y"}, "", 3, "", msg11},
  };
  for (const Expect& e : cases) Check(e);
}

// An image that holds no volume is refused before anything is mounted.
TEST_F(Cli, MountRefusesAnImageWithoutAVolume) {
  Put("Z.DSK", Bytes(800 * 512));
  Check({{"-i", "Z.DSK", "--mount", "m"}, "", 1, "",
         "quillon: Z.DSK holds no volume that can be mounted\n"});
}

TEST_F(Cli, AnswersForTheWholeRun) {
  const Bytes old = {'o', 'l', 'd'};
  const Bytes task(1024, 0x80);
  const std::string copy_line = kBinary + "\n" + Report("[2,2]", "BIN", "TSK", "1", "OUT/BIN.TSK");
  Put("OUT/BIN.TSK", old);
  // The questions and their answers are on standard error, beside the
  // failures; standard output keeps the report.
  Check({{"-n", "-i", "S.DSK", "C/B", "[2,2]BIN.TSK", "OUT"}, "", 0, copy_line,
         Question("OUT/BIN.TSK", 'N')});
  EXPECT_EQ(Get("OUT/BIN.TSK"), old);
  Check({{"-y", "-i", "S.DSK", "C/B", "[2,2]BIN.TSK", "OUT"}, "", 0, copy_line,
         Question("OUT/BIN.TSK", 'Y')});
  EXPECT_EQ(Get("OUT/BIN.TSK"), task);

  // Without an answer the question reads standard input, as in a session.
  Put("OUT/BIN.TSK", old);
  Check({{"-i", "S.DSK", "C/B", "[2,2]BIN.TSK", "OUT"}, "n\n", 0, copy_line,
         Question("OUT/BIN.TSK", 'n')});
  EXPECT_EQ(Get("OUT/BIN.TSK"), old);

  // On E, no keeps every file and yes deletes each in turn.
  const std::string foo3 = Offered("[1,54]", "FOO", "TXT", "3");
  const std::string foo5 = Offered("[1,54]", "FOO", "TXT", "5");
  Check({{"-n", "-i", "S.DSK", "E", "[1,54]FOO.TXT;*"}, "", 0, kDeleted, foo3 + "N\n" + foo5 + "N\n"});
  EXPECT_EQ(Get("S.DSK"), image);
  Check({{"-y", "-i", "S.DSK", "E", "[1,54]FOO.TXT;*"}, "", 0, kDeleted, foo3 + "Y\n" + foo5 + "Y\n"});
  Check({{"-i", "S.DSK", "D", "[1,54]FOO.TXT;*"}, "", 0, kNoFiles, ""});
}

TEST_F(Cli, ScriptOnStandardInput) {
  // No start-up text, no prompt, blank lines skipped; every command runs and
  // the status tells that one failed.  Each failure names its line.
  const std::string script = "F\n\nC [2,2]NONE.TXT\n   \nD [2,2]\nQ\n";
  Check({{"-i", "S.DSK"}, script, 3, kFree + kText + kListing22,
         "script line 3: File [2,2]NONE.TXT not found \nscript line 6: " + std::string(msg11)});
  Check({{"-i", "S.DSK"}, "F\nC [2,2]NONE.TXT\nD [2,2]\n", 1, kFree + kText + kListing22,
         "script line 2: File [2,2]NONE.TXT not found \n"});
  Check({{"-i", "S.DSK"}, "D [2,2]\n?\n", 0, kListing22 + "S.DSK:[0,0]     VIRTUAL 800. blocks \n", ""});
  // The answers of -y and -n never come from the script, so a line that
  // would have answered stays a command.
  Check({{"-n", "-i", "S.DSK"}, "I\n?\n", 0,
         "Number of headers 100. \nS.DSK:[0,0]     VIRTUAL 800. blocks \n", std::string(msgi) + "N\n"});
  EXPECT_EQ(Get("S.DSK"), image);
  // A V in the script is refused on standard error, and the run fails.
  Check({{"-r"}, "V ODD.DSK\n?\n", 1, "Invalid virtual device \n",
         "script line 1: File ODD.DSK length is not a multiple of 512 \n"});
}

TEST_F(Cli, WholeVolumeOnStandardOutput) {
  // The image's bytes alone on standard output; the progress goes to
  // standard error, and /dev/stdout is no file to ask about.
  const Outcome r = Quillon({"-i", "S.DSK", "C/D", "/dev/stdout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == std::string(image.begin(), image.end())) << r.out.size() << " bytes";
  EXPECT_EQ(r.err, Progress(800));
  // The same when standard output is a file.
  const Outcome s = RunWith({"sh", "-c", "exec \"$0\" \"$@\" > STDOUT.DSK"}, {"-i", "S.DSK", "C/D", "/dev/stdout"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, Progress(800));
  EXPECT_EQ(Get("STDOUT.DSK"), image);
  // A listing into /dev/stdout is the listing file (DOS text), nothing else.
  Check({{"-i", "S.DSK", "D", "[2,2]", "/dev/stdout"}, "", 0,
         std::regex_replace(kListing22, std::regex("\n"), "\r\n"), ""});
}

TEST_F(Cli, FileDataOnStandardOutput) {
  // "-" and /dev/stdout as the target of C and C/B: the data alone there,
  // the file lines with the heading on standard error.
  Check({{"-i", "S.DSK", "C", "[1,54]FOO.TXT;5", "-"}, "", 0, "hello\n\nworld\n",
         kText + "\n" + Report("[1,54]", "FOO", "TXT", "5", "-")});
  Check({{"-i", "S.DSK", "C/B", "[2,2]BIN.TSK", "/dev/stdout/"}, "", 0, std::string(1024, '\x80'),
         kBinary + "\n" + Report("[2,2]", "BIN", "TSK", "1", "/dev/stdout")});
  // Appended to, as the shell opened it: nothing is truncated.
  Put("OUT.TXT", Bytes{'o', 'l', 'd', '\n'});
  const Outcome r =
      RunWith({"sh", "-c", "exec \"$0\" \"$@\" >> OUT.TXT"}, {"-i", "S.DSK", "C", "[1,54]FOO.TXT;*", "-"});
  EXPECT_EQ(r.status, 0);
  const std::string all = "old\nold\nhello\n\nworld\n";  // versions 3 and 5 after it
  EXPECT_EQ(Get("OUT.TXT"), Bytes(all.begin(), all.end()));
}

TEST_F(Cli, HostPathsAsLongAsLinuxTakes) {
  // An image and a destination far past the 79 characters of a typed line.
  std::string deep = dir;
  while (deep.size() < 300) deep += "/" + std::string(40, 'd');
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file("S.DSK", deep + "/S.DSK");
  Check({{"-i", deep + "/S.DSK", "D", "[2,2]"}, "", 0, kListing22, ""});
  // (How the host path is shown is the business of the host-name rules.)
  Outcome r = Quillon({"-i", "S.DSK", "C/B", "[2,2]BIN.TSK", deep + "/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with(deep + "/BIN.TSK\n")) << r.out;
  EXPECT_EQ(Get(deep + "/BIN.TSK"), Bytes(1024, 0x80));
  Check({{"-i", "S.DSK", "C/D", deep + "/COPY.DSK"}, "", 0, Progress(800), ""});
  EXPECT_EQ(Get(deep + "/COPY.DSK"), image);

  // An argument longer than any path is refused before anything runs.
  const std::string huge(5000, 'x');
  Check({{"-i", "S.DSK", "C/D", huge}, "", 1, "", "Argument too long: " + huge.substr(0, 40) + "...\n"});
  Check({{"-i", huge, "D"}, "", 1, "", "Argument too long: " + huge.substr(0, 40) + "...\n"});
  // A path that Linux refuses still fails as an opening error, with its reason.
  const std::string too_deep = deep + "/" + std::string(4090 - deep.size(), 'e') + "/";
  r = Quillon({"-i", "S.DSK", "C/B", "[2,2]BIN.TSK", too_deep});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBinary + "\n");
  EXPECT_TRUE(r.err.ends_with("/BIN.TSK opening error: File name too long\n")) << r.err;
}

// ---- Read-only images -------------------------------------------------------

// Every command on a read-only image: the reading ones work, the writing
// ones fail as on a write-protected diskette, and the image keeps every
// byte.  `note` is what V says on connecting it.
void Cli::CheckReadOnly(const std::vector<std::string>& wrapper,
                        const std::vector<std::string>& opts, const std::string& image_name,
                        const std::string& note) {
  const Bytes before = Get(image_name);
  std::vector<std::string> base = opts;
  base.insert(base.end(), {"-y", "-i", image_name});
  auto with = [&](std::vector<std::string> cmd) {
    std::vector<std::string> a = base;
    a.insert(a.end(), cmd.begin(), cmd.end());
    return a;
  };
  const std::string wp = "Error 3.\n";
  const Expect cases[] = {
      {with({"D", "[2,2]"}), "", 0, kListing22, note},
      {with({"F"}), "", 0, kFree, note},
      {with({"T", "[1,54]FOO.TXT;5"}), "", 0, "hello\n\nworld\n",
       note + kText + "\n" + Report("[1,54]", "FOO", "TXT", "5", "CON")},
      {with({"C", "[1,54]FOO.TXT;5", "OUT"}), "", 0,
       kText + "\n" + Report("[1,54]", "FOO", "TXT", "5", "OUT/FOO.TXT"), note},
      {with({"C/B", "[2,2]BIN.TSK", "OUT"}), "", 0,
       kBinary + "\n" + Report("[2,2]", "BIN", "TSK", "1", "OUT/BIN.TSK"), note},
      {with({"C/D", "COPY.DSK"}), "", 0, Progress(800), note},
      // What would write is refused at once, before its heading or question.
      {with({"R", "HELLO.TXT", "[2,2]"}), "", 1, "", note + wp + "No files restored\n"},
      {with({"E", "[1,54]FOO.TXT;3"}), "", 1, "", note + wp},
      {with({"U", "[3,3]"}), "", 1, "", note + wp},
      {with({"I"}), "", 1, "", note + wp},
      {with({"R/D", "BLOCK.BIN"}), "", 1, "", note + wp},
  };
  for (const Expect& e : cases) Check(e, wrapper);
  // With options text lines end with LF.
  EXPECT_EQ(Get("OUT/FOO.TXT"), (Bytes{'h', 'e', 'l', 'l', 'o', '\n', '\n', 'w', 'o', 'r', 'l', 'd', '\n'}));
  EXPECT_EQ(Get("OUT/BIN.TSK"), Bytes(1024, 0x80));
  EXPECT_EQ(Get("COPY.DSK"), before);
  EXPECT_EQ(Get(image_name), before);
}

TEST_F(Cli, ReadOnlyOption) { CheckReadOnly({}, {"-r"}, "S.DSK", ""); }

TEST_F(Cli, ImageWithoutWritePermission) {
  std::filesystem::permissions("S.DSK", std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  const int fd = open("S.DSK", O_RDWR);
  if (fd >= 0) {
    // A privileged user writes a file of mode 0444 all the same: the test
    // can only show what -r does there (the read-only mount below shows the
    // fallback).
    close(fd);
    CheckReadOnly({}, {"-r"}, "S.DSK", "");
    GTEST_SKIP() << "running with the privilege to write a 0444 file; checked with -r instead";
  }
  CheckReadOnly({}, {}, "S.DSK", "File S.DSK connected read-only \n");
  // Without options the same fallback, its note with the rest of the output.
  FakeConsole con;
  RSX_PARSS(nullptr, nullptr, nullptr);
  Check({{}, "V S.DSK\n?\n", 0,
         std::string(QUILLON_BINARY) + " \n" + con.out + "QUILLON>File S.DSK connected read-only \n"
         "QUILLON>S.DSK:[0,0]     VIRTUAL 800. blocks \nQUILLON>", ""});
}

// Runs the program in a private mount namespace in which RO/ is mounted
// read-only; empty when the system allows no such namespace.
std::vector<std::string> ReadOnlyMount() {
  const std::string script =
      "mount --bind RO RO && mount -o remount,ro,bind RO && exec \"$0\" \"$@\"";
  for (const char* flags : {"-m", "-rm"}) {
    std::vector<std::string> w = {"unshare", flags, "sh", "-c", script};
    const Outcome probe = RunWith(w, {"--version"});
    if (probe.status == 0 && probe.out == VersionText()) return w;
  }
  return {};
}

TEST_F(Cli, ImageOnAReadOnlyMount) {
  std::filesystem::create_directory("RO");
  std::filesystem::copy_file("S.DSK", "RO/S.DSK");
  const std::vector<std::string> wrapper = ReadOnlyMount();
  if (wrapper.empty()) GTEST_SKIP() << "no private mount namespace (unshare -m or -rm) here";
  CheckReadOnly(wrapper, {}, "RO/S.DSK", "File RO/S.DSK connected read-only \n");
  // Without options too I is refused before its question: the line after
  // it is the next command, not an answer.
  FakeConsole con;
  RSX_PARSS(nullptr, nullptr, nullptr);
  Check({{}, "V RO/S.DSK\nI\n?\n", 0,
         std::string(QUILLON_BINARY) + " \n" + con.out + "QUILLON>File RO/S.DSK connected read-only \n"
         "QUILLON>Error 3.\nQUILLON>RO/S.DSK:[0,0]     VIRTUAL 800. blocks \nQUILLON>", ""},
        wrapper);
}

// ---- Dates of copied files --------------------------------------------------

TEST(RsxDates, ParseAsTheHeadersHoldThem) {
  const struct {
    const char* date;
    const char* time;
    bool ok;
    LocalTime t;
  } cases[] = {
      {"21JUN88", "130803", true, {1988, 6, 21, 13, 8, 3}},
      {"01JAN00", "000000", true, {2000, 1, 1, 0, 0, 0}},
      {"31DEC69", "235959", true, {2069, 12, 31, 23, 59, 59}},
      {"01JAN70", "120000", true, {1970, 1, 1, 12, 0, 0}},
      {"29FEB24", "080841", true, {2024, 2, 29, 8, 8, 41}},
      {"29FEB23", "080841", false, {}},
      // RSX's own years from 2000.
      {"17OCT:1", "101500", true, {2001, 10, 17, 10, 15, 0}},
      {"29FEB<4", "000000", true, {2024, 2, 29, 0, 0, 0}},
      {"01JAN:A", "000000", false, {}},
      {"31APR92", "080841", false, {}},
      {"00JUL92", "080841", false, {}},
      {"15Jul92", "080841", false, {}},
      {"15XYZ92", "080841", false, {}},
      {"       ", "      ", false, {}},
      {"\0\0\0\0\0\0\0", "\0\0\0\0\0\0", false, {}},
      // A date with a time that is none: midnight.
      {"15JUL92", "250000", true, {1992, 7, 15, 0, 0, 0}},
      {"15JUL92", "\0\0\0\0\0\0", true, {1992, 7, 15, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    LocalTime t{};
    EXPECT_EQ(ParseRsxDateTime(c.date, c.time, &t), c.ok) << c.date;
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second}))
        << c.date;
  }
}

class DatedCopies : public TempDirTest {};

time_t Modified(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST_F(DatedCopies, CarryTheRevisionOrElseTheCreationTime) {
  if (!std::filesystem::exists(kVolumes + "rsx20f-a.dsk")) GTEST_SKIP() << "no real volumes";
  std::filesystem::copy_file(kVolumes + "rsx20f-a.dsk", "A.DSK");
  std::filesystem::permissions("A.DSK", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  const std::vector<std::string> utc = {"env", "TZ=UTC"};
  // CLOCK.CMD was created at 13:08:00 on 21 June 1988 and revised at
  // 13:08:03; the directory file 005005.DIR was never revised.
  std::filesystem::create_directory("T");
  std::filesystem::create_directory("B");
  EXPECT_EQ(RunWith(utc, {"-i", "A.DSK", "C", "[5,5]CLOCK.CMD", "T"}).status, 0);
  EXPECT_EQ(RunWith(utc, {"-i", "A.DSK", "C/B", "[5,5]CLOCK.CMD", "B"}).status, 0);
  EXPECT_EQ(RunWith(utc, {"-i", "A.DSK", "C/B", "[0,0]005005.DIR", "B"}).status, 0);
  EXPECT_EQ(Modified("T/CLOCK.CMD"), 582901683);  // 1988-06-21 13:08:03 UTC
  EXPECT_EQ(Modified("B/CLOCK.CMD"), 582901683);
  EXPECT_EQ(Modified("B/005005.DIR"), 582901616);  // 1988-06-21 13:06:56 UTC
  // The dates are local times: elsewhere the same instant reads otherwise.
  EXPECT_EQ(RunWith({"env", "TZ=EST5"}, {"-i", "A.DSK", "C/B", "[5,5]CLOCK.CMD", "."}).status, 0);
  EXPECT_EQ(Modified("CLOCK.CMD"), 582901683 + 5 * 3600);
  // Without options too.
  std::filesystem::create_directory("P");
  EXPECT_EQ(RunWith(utc, {}, "V A.DSK\nC/B [5,5]CLOCK.CMD P\n").status, 0);
  EXPECT_EQ(Modified("P/CLOCK.CMD"), 582901683);
}

}  // namespace
}  // namespace quillon

// Whole sessions through the real program: its input piped in from
// tests/sessions/NAME.in, its output compared with tests/sessions/NAME.out.
// Each session runs in a fresh directory with the host files it needs.
//
// The output is compared after three rewritings, so that the expected text
// is stable and readable:
//  - creation dates and times in listings ("09-MAR-24  14:05:07") become
//    "dd-mmm-yy  hh:mm:ss", since new files carry the time of the run
//    (sessions on volumes with fixed dates keep them);
//  - the progress of a whole-volume copy, "\r    0.\r    1. ... \r  800.",
//    becomes "<progress 0. to 800.>" when it counts up from 0 by one;
//  - every other carriage return becomes "<CR>".
// With QUILLON_UPDATE_SESSIONS=1 in the environment the .out files are
// written from the output instead; review every change before keeping it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

const std::string kSessions = std::string(QUILLON_SOURCE_DIR) + "/tests/sessions/";
const std::string kVolumes = std::string(QUILLON_SOURCE_DIR) + "/../shared/fixtures/volumes/";

std::string ReadText(const std::string& path, bool* found = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (found) *found = in.good();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program with `args`, run in the current directory with `input` on a
// pipe as its standard input; standard output and error together, and the
// exit status (-1 when it does not end within a minute).
struct Result {
  std::string out;
  int status = -1;
};

Result RunProgram(const std::vector<std::string>& args, const std::string& input) {
  Result r;
  int in[2], out[2];
  if (pipe(in) != 0) return r;
  if (pipe(out) != 0) return r;
  // The whole input fits the pipe: written before the program starts, it
  // can neither block nor meet a program that has ended.
  if (input.size() >= 65536 ||
      write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    return r;
  close(in[1]);
  std::vector<std::string> argv_text = {"QUILLON"};  // the name the echo line shows
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(in[0]);
    close(out[0]);
    close(out[1]);
    execv(QUILLON_BINARY, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()).count();
    struct pollfd p = {out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    char buf[65536];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

// Replaces a run of progress items "\r %4d." counting up from 0 by one.
std::string Progress(const std::string& s) {
  static const std::regex item(R"(^\r *(\d+)\.)");
  std::string r;
  size_t i = 0;
  while (i < s.size()) {
    long expect = 0;
    size_t j = i;
    std::smatch m;
    std::string rest;
    while (j < s.size() && s[j] == '\r') {
      rest.assign(s, j, 16);
      if (!std::regex_search(rest, m, item) || std::stol(m[1]) != expect) break;
      j += static_cast<size_t>(m.length(0));
      ++expect;
    }
    if (expect > 0) {
      r += "<progress 0. to " + std::to_string(expect - 1) + ".>";
      i = j;
    } else {
      r += s[i] == '\r' ? std::string("<CR>") : std::string(1, s[i]);
      ++i;
    }
  }
  return r;
}

std::string Normalise(const std::string& out, bool fixed_dates) {
  std::string s = out;
  if (!fixed_dates) {
    static const std::regex stamp(R"(\d\d-[A-Z]{3}-\d\d  \d\d:\d\d:\d\d)");
    s = std::regex_replace(s, stamp, "dd-mmm-yy  hh:mm:ss");
  }
  return Progress(s);
}

// ---- Host files of the sessions ----------------------------------------------

void PutBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
void PutText(const std::string& path, const std::string& text) {
  PutBytes(path, Bytes(text.begin(), text.end()));
}
// A blank image file of `blocks` blocks.
void PutImage(const std::string& path, size_t blocks) { PutBytes(path, Bytes(blocks * 512)); }
// `n` bytes that no record reader takes for text.
void PutBinary(const std::string& path, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(255 - i * 7);
  PutBytes(path, b);
}

struct Session {
  const char* name;                // tests/sessions/NAME.in and NAME.out
  std::vector<std::string> args;   // the program's arguments
  int status;                      // its exit status
  std::function<void()> setup;     // host files, in the session's directory
  bool fixed_dates = false;        // the volume's dates are compared as they are
  const char* fixture = nullptr;   // a volume of the fixtures, copied to A.DSK
};

const std::vector<Session>& Sessions() {
  static const std::vector<Session> sessions = {
      // The shell: start-up, help, status, disk types, default drive and
      // directory, the reserved letter, lines that do not parse, image
      // files that V refuses, commands without a usable device.
      {"shell", {}, 0, [] {
         PutBytes("ODD.DSK", Bytes(1000));
         // One block more than a volume addresses, sparse.
         PutBytes("BAD.DSK", {});
         std::filesystem::resize_file("BAD.DSK", (uint64_t{1} << 24 | 1) * 512);
       }},
      {"oneshot_invalid", {"Q"}, 3, [] {}},
      {"oneshot_list", {"L", "*.TXT"}, 1, [] { PutText("README.TXT", "text\r\n"); }},
      {"oneshot_default", {"B:[2,2]"}, 0, [] {}},
      // Whole volumes: V, I, F, C/D and R/D with their questions and errors.
      {"volume", {}, 0, [] {
         PutImage("BLANK.DSK", 800);
         PutImage("SMALL.DSK", 16);
         PutBytes("ODD.BIN", Bytes(1000));
       }},
      // The reading side: D, T, C and C/B on files restored first.
      {"reading", {}, 0, [] {
         PutImage("BLANK.DSK", 800);
         PutText("HELLO.TXT", "Hello, world\r\nsecond line\r\n\r\nlast\r\n");
         PutText("NOTES.TXT", "one\r\ntwo\r\n");
         PutBinary("DATA.BIN", 1000);
         std::filesystem::create_directory("OUT");
       }},
      // The writing side: U, L, R, R/B and E.
      {"writing", {}, 0, [] {
         PutImage("BLANK.DSK", 800);
         PutText("A.TXT", "alpha\r\n");
         PutText("B.TXT", "beta\r\nbeta\r\n");
         PutText("NOEOL.TXT", "no line end");
         PutBinary("PROG.TSK", 1536);
         PutBytes("EMPTY.DAT", {});
         std::filesystem::create_directory("BAD");
         PutText("BAD/A-B.TXT", "x\r\n");
         std::filesystem::create_directory("FILL");
         for (int i = 1; i <= 16; ++i) PutBytes("FILL/F" + std::to_string(100 + i) + ".DAT", {});
       }},
      // A real volume, read only.
      {"fixture", {}, 0, [] {}, true, "rsx20f-a.dsk"},
  };
  return sessions;
}

class SessionTest : public TempDirTest, public testing::WithParamInterface<Session> {};

TEST_P(SessionTest, TranscriptMatches) {
  const Session& s = GetParam();
  if (s.fixture) {
    if (!std::filesystem::exists(kVolumes + s.fixture)) GTEST_SKIP() << "no fixture " << s.fixture;
    std::filesystem::copy_file(kVolumes + s.fixture, "A.DSK");
    std::filesystem::permissions("A.DSK", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  s.setup();
  bool have_input = false;
  const std::string input = ReadText(kSessions + s.name + ".in", &have_input);
  // Only a one-shot session may do without input.
  ASSERT_TRUE(have_input || !s.args.empty()) << "no " << s.name << ".in";
  const Result r = RunProgram(s.args, input);
  EXPECT_EQ(r.status, s.status);
  const std::string got = Normalise(r.out, s.fixed_dates);
  const std::string out_file = kSessions + s.name + ".out";
  const char* update = std::getenv("QUILLON_UPDATE_SESSIONS");
  if (update && std::string(update) == "1") {
    PutText(out_file, got);
    return;
  }
  EXPECT_EQ(got, ReadText(out_file));
}

std::string SessionName(const testing::TestParamInfo<Session>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Sessions, SessionTest, testing::ValuesIn(Sessions()), SessionName);

}  // namespace
}  // namespace quillon

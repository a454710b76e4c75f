// Host names that are no files: a FIFO, a socket or a directory given as the
// target of C, C/B, D and C/D, or as the source of R/D, is refused with the
// command's opening error at once.  Each command runs in a child process
// that the test ends when it does not finish in time, so a command that
// would wait for the other end of a FIFO fails the test instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/sample_volume.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// Runs `command` in a child process; its console output, or "<hung>" when
// it has not ended within `seconds`.
std::string InChild(const std::function<void()>& command, int seconds = 10) {
  int out[2];
  if (pipe(out) != 0) return "<no pipe>";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string text;
    {
      FakeConsole con;
      con.keys = {'Y'};
      command();
      text = con.out;
    }
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t w = write(out[1], text.data() + done, text.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    _exit(0);
  }
  close(out[1]);
  std::string text;
  bool hung = false;
  for (;;) {
    struct pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, seconds * 1000) <= 0) {
      hung = true;
      break;
    }
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  if (hung) kill(pid, SIGKILL);
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return hung ? "<hung>" : text;
}

class NotAFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    BuildSample(volume);
    volume.Connect();
  }
  void TearDown() override {
    for (int fd : fds) close(fd);
    DisconnectImage();
    TempDirTest::TearDown();
  }
  // Makes `path` a node of the kind named.
  void Make(const std::string& kind, const std::string& path) {
    if (kind == "directory") {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else if (kind == "socket") {
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(s, 0);
      fds.push_back(s);
      struct sockaddr_un a = {};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
      ASSERT_EQ(bind(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a), 0);
      ASSERT_EQ(listen(s, 1), 0);
    } else {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      if (kind == "FIFO with a reader") {
        const int r = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(r, 0);
        fds.push_back(r);
      }
    }
  }

  VolumeBuilder volume;
  std::vector<int> fds;
};

TEST_F(NotAFileTest, IsRefusedWithTheOpeningError) {
  const std::string copy_line = "[1,54]      FOO      .TXT;5       to OUT\\FOO.TXT\n";
  const struct {
    const char* name;
    std::function<void()> run;
    std::string out;
  } commands[] = {
      {"D", [] { RSX_DIR(0, kVirtual, "[1,54]", "NODE"); }, "File NODE opening error\n"},
      {"C/D", [] { DC_RSXDOS(0, kVirtual, "NODE"); }, "File NODE opening error\n"},
      {"R/D", [] { DC_DOSRSX(0, kVirtual, "NODE"); }, "Input file NODE opening error\n"},
      {"C",
       [] {
         char to[80] = "OUT\\";
         RSX_COPY(0, kVirtual, "[1,54]FOO.TXT;5", to, 0, 1);
       },
       "\t    Text files copied: \n\n" + copy_line + "File OUT\\FOO.TXT opening error\n"},
      {"C/B",
       [] {
         char to[80] = "OUT\\";
         RSX_COPY(0, kVirtual, "[1,54]FOO.TXT;5", to, 1, 1);
       },
       "\t    Binary files copied: \n\n" + copy_line + "File OUT\\FOO.TXT opening error\n"},
  };
  for (const char* kind : {"FIFO", "FIFO with a reader", "socket", "directory"}) {
    SCOPED_TRACE(kind);
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name);
      std::filesystem::remove_all("NODE");
      std::filesystem::remove_all("OUT");
      std::filesystem::create_directory("OUT");
      Make(kind, "NODE");
      Make(kind, "OUT/FOO.TXT");
      EXPECT_EQ(InChild(c.run), c.out);
    }
  }
}

}  // namespace
}  // namespace quillon

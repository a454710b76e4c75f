#include "platform/helper.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hostfs.h"

namespace quillon {
namespace {

constexpr int kSpareDescriptors = 100;  // where the files wait before they move to 3, 4, ...

// The helper beside the running program.
std::string HelperPath() {
  char self[kHostPathMax + 1];
  const ssize_t n = ::readlink("/proc/self/exe", self, kHostPathMax);
  if (n <= 0) return kHelperName;
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kHelperName;
}

// In the child: the files at 3, 4, ..., output into the pipe, errors to
// /dev/null, then the helper.  Never returns.
[[noreturn]] void StartHelper(const std::string& path, const std::vector<std::string>& args,
                              const std::vector<int>& files, int out) {
  std::vector<int> moved;
  for (int fd : files) moved.push_back(::fcntl(fd, F_DUPFD, kSpareDescriptors));
  for (size_t i = 0; i < moved.size(); ++i) {
    if (moved[i] < 0 || ::dup2(moved[i], kHelperFirstFile + static_cast<int>(i)) < 0) ::_exit(kHelperNoStart);
  }
  if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(kHelperNoStart);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  // What the program ignores, the helper must not.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  std::vector<char*> argv;
  std::string name = kHelperName;
  argv.push_back(name.data());
  std::vector<std::string> text = args;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(kHelperNoStart);
}

}  // namespace

HelperResult RunHelper(const std::vector<std::string>& args, const std::vector<int>& files) {
  HelperResult r;
  const std::string path = HelperPath();
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) StartHelper(path, args, files, p[1]);
  ::close(p[1]);
  if (pid < 0) {
    ::close(p[0]);
    r.missing = true;
    return r;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(p[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (r.message.size() < kHelperMessageMax) r.message.append(buf, static_cast<size_t>(n));
  }
  ::close(p[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.interrupted = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  r.missing = WIFEXITED(status) && WEXITSTATUS(status) == kHelperNoStart;
  r.ended = WIFEXITED(status) && WEXITSTATUS(status) != kHelperNoStart && WEXITSTATUS(status) != kHelperUsage;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return r;
}

}  // namespace quillon

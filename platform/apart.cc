#include "platform/apart.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace quillon {
namespace {

constexpr int kWorkFailed = 126;  // the child's work threw or wrote no message

void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ApartResult RunApart(const std::function<int(std::string* message)>& work) {
  ApartResult r;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return r;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(p[0]);
    ::close(p[1]);
    return r;
  }
  if (pid == 0) {
    ::close(p[0]);
    int status = kWorkFailed;
    std::string message;
    try {
      status = work(&message);
    } catch (...) {
      status = kWorkFailed;
    }
    if (message.size() > kApartMessageMax) message.resize(kApartMessageMax);
    WriteAll(p[1], message);
    ::_exit(status);
  }
  ::close(p[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(p[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (r.message.size() < kApartMessageMax) r.message.append(buf, static_cast<size_t>(n));
  }
  ::close(p[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.ended = WIFEXITED(status) && WEXITSTATUS(status) != kWorkFailed;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return r;
}

}  // namespace quillon

// Runs the real program as a child process and collects what it printed
// and its exit status.
#ifndef QUILLON_TESTS_SUPPORT_RUN_PROGRAM_H_
#define QUILLON_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillon {

struct Outcome {
  std::string out, err;
  int status = -1;  // -1: did not end within a minute, or ended by a signal
};

// Runs `wrapper` (a command that runs the rest of its arguments, or nothing)
// followed by the program and `args`, in the current directory, with `input`
// on standard input.
inline Outcome RunWith(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
            const std::string& input = "") {
  Outcome r;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return r;
  // Written before the program starts, the input can neither block nor
  // meet a program that has ended.
  if (input.size() >= 65536 ||
      write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    return r;
  close(in[1]);
  std::vector<std::string> argv_text = wrapper;
  argv_text.push_back(QUILLON_BINARY);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {in[0], out[0], out[1], err[0], err[1]}) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* text[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || poll(p, 2, static_cast<int>(left)) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        text[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(p[i].fd);
        p[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& q : p) {
    if (q.fd >= 0) close(q.fd);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

inline Outcome Quillon(const std::vector<std::string>& args, const std::string& input = "") {
  return RunWith({}, args, input);
}

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_RUN_PROGRAM_H_

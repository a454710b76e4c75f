// The program's --mount run as a child process for the tests that mount:
// started, waited for until its folder is a mount point, unmounted with
// fusermount3 and waited for until it has ended.
#ifndef QUILLON_TESTS_SUPPORT_FUSE_MOUNT_H_
#define QUILLON_TESTS_SUPPORT_FUSE_MOUNT_H_

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quillon {

// Empty when this machine can mount through FUSE; otherwise why not.
inline std::string WhyNoFuse() {
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened";
  if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) return "fusermount3 is missing";
  return "";
}

// Whether `dir` is the root of a mount: another device than its parent.
inline bool IsMountPoint(const std::string& dir) {
  struct stat a, b;
  return stat(dir.c_str(), &a) == 0 && stat((dir + "/..").c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

class FuseMount {
 public:
  ~FuseMount() {
    if (pid_ > 0) Stop();
  }

  // Runs `quillon -i image --mount dir args...` (dir is created) and waits
  // up to 5 s for the mount.  False when it did not come.
  bool Start(const std::string& image, const std::string& dir, std::vector<std::string> args = {}) {
    dir_ = dir;
    std::filesystem::create_directories(dir);
    std::vector<std::string> text = {QUILLON_BINARY, "-i", image, "--mount", dir};
    text.insert(text.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its mount along
      std::vector<char*> argv;
      for (std::string& a : text) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      if (IsMountPoint(dir)) return true;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Unmounts and waits up to 5 s for the program to end: its exit status,
  // or -1 when it did not end by itself (it is then killed) or died of a
  // signal.
  int Stop() {
    if (IsMountPoint(dir_)) std::system(("fusermount3 -u '" + dir_ + "'").c_str());
    int status = -1;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }

  pid_t pid() const { return pid_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_FUSE_MOUNT_H_

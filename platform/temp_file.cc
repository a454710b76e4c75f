#include "platform/temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quillon {
namespace {

// The live temporary files, by name, in a form a signal handler can walk:
// fixed buffers, a slot taken only once its name is complete.
constexpr int kSlots = 8;
char g_names[kSlots][kHostPathMax + 1];
volatile sig_atomic_t g_live[kSlots];

int TakeSlot(const std::string& path) {
  if (path.size() > kHostPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_live[i]) continue;
    std::memcpy(g_names[i], path.c_str(), path.size() + 1);
    g_live[i] = 1;
    return i;
  }
  return -1;
}

// A signal that ends the program while no handler of its own is installed
// (before the command cycle sets up Ctrl-C) still removes the files.
void EndBySignal(int sig) {
  RemoveTemporaryFiles();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RemoveTemporaryFiles);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa = {};
    sa.sa_handler = EndBySignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

std::unique_ptr<TempFile> TempFile::Create(const std::string& dir, const std::string& prefix,
                                           std::string* error, unsigned mode) {
  InstallCleanup();
  std::string name = (dir.empty() ? std::string(".") : dir) + "/" + prefix + "XXXXXX";
  if (name.size() > kHostPathMax) {
    *error = "name too long";
    return nullptr;
  }
  // The slot is taken before the file exists, so that no moment passes in
  // which the file is there and a signal would not remove it.
  int fd = -1;
  int slot = -1;
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int saved = errno;
  if (fd >= 0) {
    slot = TakeSlot(name);
    if (slot < 0) {
      ::close(fd);
      ::unlink(name.c_str());
      fd = -1;
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    *error = slot < 0 && saved == 0 ? "too many temporary files" : std::strerror(saved);
    return nullptr;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, static_cast<mode_t>(mode) & ~mask);
  return std::unique_ptr<TempFile>(new TempFile(fd, name, slot));
}

TempFile::~TempFile() {
  ::close(fd_);
  if (slot_ >= 0) {
    ::unlink(path_.c_str());
    g_live[slot_] = 0;
  }
}

void TempFile::Release() {
  if (slot_ >= 0) g_live[slot_] = 0;
  slot_ = -1;
}

long TempFile::Read(void* buf, size_t n) {
  long r = ReadAt(pos_, buf, n);
  if (r > 0) pos_ += static_cast<uint64_t>(r);
  return r;
}

long TempFile::Write(const void* buf, size_t n) {
  long r = WriteAt(pos_, buf, n);
  if (r > 0) pos_ += static_cast<uint64_t>(r);
  return r;
}

long TempFile::ReadAt(uint64_t offset, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

long TempFile::WriteAt(uint64_t offset, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                         static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

bool TempFile::Seek(uint64_t offset) {
  pos_ = offset;
  return true;
}

int64_t TempFile::Size() {
  struct stat st;
  return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool CopyHostFile(HostFile& from, HostFile& to, std::string* error) {
  constexpr size_t kCopyBuffer = 64 * 1024;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kCopyBuffer]);
  for (uint64_t at = 0;;) {
    const long n = from.ReadAt(at, buf.get(), kCopyBuffer);
    if (n < 0) {
      *error = "read error";
      return false;
    }
    if (n == 0) return true;
    if (to.WriteAt(at, buf.get(), static_cast<size_t>(n)) != n) {
      *error = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    at += static_cast<uint64_t>(n);
  }
}

std::string TemporaryDirectory() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && t[0] != '\0' ? std::string(t) : std::string("/tmp");
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (!g_live[i]) continue;
    ::unlink(g_names[i]);
    g_live[i] = 0;
  }
}

int LiveTemporaryFiles() {
  int n = 0;
  for (int i = 0; i < kSlots; ++i) n += g_live[i] ? 1 : 0;
  return n;
}

}  // namespace quillon

#include "platform/hostfs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/file_stamp.h"
#include "platform/hostnames.h"

namespace quillon {

static_assert(kHostPathMax + 1 == PATH_MAX, "the host path limit is Linux's");

namespace {

// ---- Handles -------------------------------------------------------------

class FdFile : public HostFile {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override { ::close(fd_); }
  int Descriptor() const override { return fd_; }

  long Read(void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::read(fd_, static_cast<char*>(buf) + done, n - done);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return done ? static_cast<long>(done) : -1;
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<long>(done);
  }
  long Write(const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd_, static_cast<const char*>(buf) + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return done ? static_cast<long>(done) : -1;
      done += static_cast<size_t>(w);
    }
    return static_cast<long>(done);
  }
  long ReadAt(uint64_t off, void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done,
                          static_cast<off_t>(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return done ? static_cast<long>(done) : -1;
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<long>(done);
  }
  long WriteAt(uint64_t off, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(off + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return done ? static_cast<long>(done) : -1;
      done += static_cast<size_t>(w);
    }
    return static_cast<long>(done);
  }
  bool Seek(uint64_t off) override {
    return ::lseek(fd_, static_cast<off_t>(off), SEEK_SET) >= 0;
  }
  int64_t Size() override {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
  }
  bool SetModified(const LocalTime& t) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int64_t when = 0;
    if (!EpochSeconds(t, &when)) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(when), 0}};
    return ::futimens(fd_, times) == 0;
  }
  bool Resize(uint64_t bytes) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::ftruncate(fd_, static_cast<off_t>(bytes)) == 0;
  }
  bool Resizable() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  bool Discard() override {
    if (created_.empty()) return false;
    const bool gone = ::unlink(created_.c_str()) == 0;
    created_.clear();
    return gone;
  }
  int fd() const { return fd_; }
  // The path of the regular file this handle created, for Discard.
  void SetCreated(std::string path) { created_ = std::move(path); }

 private:
  int fd_;
  std::string created_;
};

// CON: what is written appears in order with the console's own output.
class ConsoleFile : public HostFile {
 public:
  long Read(void*, size_t) override { return 0; }
  long Write(const void* buf, size_t n) override {
    Con().Write(static_cast<const char*>(buf), n);
    return static_cast<long>(n);
  }
  long ReadAt(uint64_t, void*, size_t) override { return 0; }
  long WriteAt(uint64_t, const void* buf, size_t n) override { return Write(buf, n); }
  bool Seek(uint64_t) override { return true; }
  int64_t Size() override { return 0; }
};

// NUL: discards everything, reads nothing.
class NullFile : public HostFile {
 public:
  long Read(void*, size_t) override { return 0; }
  long Write(const void*, size_t n) override { return static_cast<long>(n); }
  long ReadAt(uint64_t, void*, size_t) override { return 0; }
  long WriteAt(uint64_t, const void*, size_t n) override { return static_cast<long>(n); }
  bool Seek(uint64_t) override { return true; }
  int64_t Size() override { return 0; }
};

// ---- Opening -------------------------------------------------------------

// The connected image, by identity, so that no write open can reach it
// under any name (another spelling, a link).
bool g_image_set = false;
dev_t g_image_dev;
ino_t g_image_ino;

bool g_existing_files_only = false;

// The reason of the last failed open (see HostFs::OpenError).
int g_open_error = 0;

std::unique_ptr<HostFile> Refused(int error) {
  g_open_error = error;
  return nullptr;
}

// True when fd is the file, pipe or terminal that standard output writes to.
bool IsStandardOutput(int fd) {
  struct stat a, b;
  if (::fstat(fd, &a) != 0 || ::fstat(STDOUT_FILENO, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsConnectedImage(const std::string& host_path) {
  if (!g_image_set) return false;
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return false;
  return st.st_dev == g_image_dev && st.st_ino == g_image_ino;
}

std::unique_ptr<HostFile> OpenHostPath(const std::string& path, OpenMode mode) {
  if (path.empty()) return Refused(ENOENT);
  // Opened without waiting, so that a FIFO cannot hold the program up before
  // it is refused below; the descriptor blocks again once it is accepted.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kWriteExisting: flags |= O_WRONLY; break;
    case OpenMode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  bool writes = mode == OpenMode::kWriteExisting || mode == OpenMode::kCreate;
  if (writes && IsConnectedImage(path)) return Refused(EBUSY);
  const bool listing_current = mode == OpenMode::kCreate && ListingIsCurrentFor(path);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return Refused(errno);
  if (mode == OpenMode::kCreate) NoteCreated(path, listing_current);
  struct stat st;
  // Only files are opened, and device nodes, so that a drive can be read as
  // a file; a directory, a FIFO or a socket is refused as DOS refuses a name
  // that is no file (a FIFO would wait for its other end, or take a copy
  // that nobody keeps).  Standard output is the exception: named as a host
  // file, it is where the caller wants the data, whatever it is.  With
  // options, the existence test passes over what holds nothing to keep: a
  // pipe, a device, and standard output.
  const bool stat_ok = ::fstat(fd, &st) == 0;
  const bool is_stdout = stat_ok && IsStandardOutput(fd);
  bool accepted = stat_ok && (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) ||
                              S_ISBLK(st.st_mode) || (is_stdout && !S_ISDIR(st.st_mode)));
  if (accepted && mode == OpenMode::kWriteExisting && g_existing_files_only &&
      (!S_ISREG(st.st_mode) || is_stdout))
    accepted = false;
  const int fl = accepted ? ::fcntl(fd, F_GETFL) : -1;
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    ::close(fd);
    // A directory is refused as the system refuses to write one; what else
    // is refused here is refused by this program, for no system reason.
    return Refused(stat_ok && S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  if (writes && is_stdout) ConStandardOutputTaken();
  auto file = std::make_unique<FdFile>(fd);
  if (mode == OpenMode::kCreate && S_ISREG(st.st_mode) && !is_stdout) file->SetCreated(path);
  return file;
}

class HostFileSystem : public HostFs {
 public:
  std::unique_ptr<HostFile> Open(std::string_view dos_name, OpenMode mode) override {
    g_open_error = 0;
    if (IsDeviceName(dos_name)) {
      std::string dev = UpperCase(dos_name);
      if (dev.back() == ':') dev.pop_back();
      if (dev == "CON") return std::make_unique<ConsoleFile>();
      if (dev == "NUL") return std::make_unique<NullFile>();
      const char* node = dev == "LPT2" ? "/dev/lp1" : "/dev/lp0";
      int fd = ::open(node, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return Refused(errno);
      return std::make_unique<FdFile>(fd);
    }
    if (dos_name.empty()) return Refused(ENOENT);
    return OpenHostPath(HostPath(dos_name), mode);
  }

  std::unique_ptr<HostFile> OpenFound(const FoundFile& f, OpenMode mode) override {
    g_open_error = 0;
    return OpenHostPath(f.host_path, mode);
  }

  int OpenError() const override { return g_open_error; }

  bool IsDirectory(std::string_view dos_name) override {
    if (IsDeviceName(dos_name)) return false;
    const std::string path = HostPath(dos_name);
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::vector<FoundFile> Find(std::string_view dos_dir) override { return FindDosFiles(dos_dir); }
  std::vector<std::string> FindDirectories(std::string_view dos_dir) override {
    return FindSubdirectories(dos_dir);
  }
  bool MakeDirectories(std::string_view dos_dir) override {
    return !IsDeviceName(dos_dir) && MakeHostDirectories(dos_dir);
  }
};

HostFs* g_fs = nullptr;

}  // namespace

HostFs& Fs() {
  if (g_fs != nullptr) return *g_fs;
  static HostFileSystem* host = new HostFileSystem;
  return *host;
}

void SetFs(HostFs* fs) { g_fs = fs; }

void SetConnectedImage(const HostFile* image) {
  g_image_set = false;
  const FdFile* f = dynamic_cast<const FdFile*>(image);
  struct stat st;
  if (f != nullptr && ::fstat(f->fd(), &st) == 0) {
    g_image_set = true;
    g_image_dev = st.st_dev;
    g_image_ino = st.st_ino;
  }
}

std::unique_ptr<HostFile> HostFileOnDescriptor(int fd) { return std::make_unique<FdFile>(fd); }

void SetConnectedImagePath(const std::string& path) {
  struct stat st;
  g_image_set = ::stat(path.c_str(), &st) == 0;
  if (g_image_set) {
    g_image_dev = st.st_dev;
    g_image_ino = st.st_ino;
  }
}

void SetExistenceTestFilesOnly(bool on) { g_existing_files_only = on; }

std::unique_ptr<HostFile> OpenStandardOutput() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  ConStandardOutputTaken();
  return std::make_unique<FdFile>(fd);
}

}  // namespace quillon

#include "platform/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/console.h"
#include "platform/format.h"

namespace quillon {

static_assert(kHostPathMax + 1 == PATH_MAX, "the host path limit is Linux's");

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// ---- Handles -------------------------------------------------------------

class FdFile : public HostFile {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override { ::close(fd_); }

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
    struct tm tm = {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // whatever daylight saving time said on that day
    const time_t when = ::mktime(&tm);
    if (when == static_cast<time_t>(-1)) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    return ::futimens(fd_, times) == 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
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

// ---- DOS names -----------------------------------------------------------

// The connected image, by identity, so that no write open can reach it
// under any name (another spelling, a link).
bool g_image_set = false;
dev_t g_image_dev;
ino_t g_image_ino;

bool g_existing_files_only = false;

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

// The names of one host directory by their upper-case form (the first in
// byte order for each).  Looking up a name that does not exist reads the
// whole directory, and a copy of many files into one directory does that
// for every file; so the last directory read is kept for the rest of the
// command, keyed by its identity and modification time, and kept current
// for the files created here.  (Timestamps are coarse: a change by another
// process in the same tick as one of ours may go unseen until the next
// command, as with any concurrent change to the directory.)
struct DirListing {
  bool valid = false;
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  std::map<std::string, std::string> by_upper;
};
DirListing g_listing;

bool SameDir(const DirListing& l, const std::string& dir, const struct stat& st) {
  return l.valid && l.dir == dir && l.dev == st.st_dev && l.ino == st.st_ino &&
         l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

const DirListing* Listing(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (SameDir(g_listing, dir, st)) return &g_listing;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  g_listing = DirListing{true, dir, st.st_dev, st.st_ino, st.st_mtim, {}};
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    auto [it, added] = g_listing.by_upper.emplace(Upper(n), n);
    if (!added && n < it->second) it->second = n;
  }
  ::closedir(d);
  return &g_listing;
}

// Finds `name` in directory `dir`: the name as typed, then its upper-case
// form, then a match without regard to case (the first in byte order).
// Empty when none.
std::string FindEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  const std::string upper = Upper(name);
  if (upper != name && ::lstat((dir + "/" + upper).c_str(), &st) == 0) return upper;
  const DirListing* l = Listing(dir);
  if (l == nullptr) return {};
  auto it = l->by_upper.find(Upper(name));
  return it == l->by_upper.end() ? std::string() : it->second;
}

// The directory of a host path ("." for none) and its last name.
std::string ParentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string(1, '.');
  return slash == 0 ? std::string(1, '/') : path.substr(0, slash);
}

std::string LastName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Records a file just created at `path` in the kept listing, when that
// listing was current just before the creation.
void NoteCreated(const std::string& path, bool listing_was_current) {
  if (!listing_was_current) return;
  const std::string name = LastName(path);
  struct stat st;
  if (::stat(ParentDir(path).c_str(), &st) != 0) {
    g_listing.valid = false;
    return;
  }
  auto [it, added] = g_listing.by_upper.emplace(Upper(name), name);
  if (!added && name < it->second) it->second = name;
  g_listing.mtime = st.st_mtim;
}

bool ListingIsCurrentFor(const std::string& path) {
  const std::string dir = ParentDir(path);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && SameDir(g_listing, dir, st);
}

// Turns a DOS path into a host path.  Separators "\" and "/"; a drive prefix
// is dropped; existing components are found as FindEntry finds them; a
// component that does not exist is upper-cased, as DOS stores names.
std::string HostPath(std::string_view dos) {
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  size_t i = 0;
  const bool absolute = !dos.empty() && (dos[0] == '\\' || dos[0] == '/');
  if (absolute) i = 1;
  std::string path(absolute ? 1 : 0, '/');
  std::vector<std::string> parts;
  std::string cur;
  for (; i <= dos.size(); ++i) {
    if (i == dos.size() || dos[i] == '\\' || dos[i] == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(dos[i]);
    }
  }
  for (const std::string& part : parts) {
    std::string found = FindEntry(path.empty() ? "." : path, part);
    const std::string comp = found.empty() ? Upper(part) : found;
    if (path.empty()) {
      path = comp;
    } else {
      if (path.back() != '/') path += '/';
      path += comp;
    }
  }
  return path;
}

bool ValidDosName(const std::string& n) {
  static const char kForbidden[] = "\"*+,/:;<=>?[\\]| ";
  size_t dot = n.find('.');
  size_t base = dot == std::string::npos ? n.size() : dot;
  if (base < 1 || base > 8) return false;
  if (dot != std::string::npos) {
    size_t ext = n.size() - dot - 1;
    if (ext < 1 || ext > 3 || n.find('.', dot + 1) != std::string::npos) return false;
  }
  for (char c : n) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) return false;
    if (c != '.' && std::strchr(kForbidden, c) != nullptr) return false;
  }
  return true;
}

std::unique_ptr<HostFile> OpenHostPath(const std::string& path, OpenMode mode) {
  if (path.empty()) return nullptr;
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
  if (writes && IsConnectedImage(path)) return nullptr;
  const bool listing_current = mode == OpenMode::kCreate && ListingIsCurrentFor(path);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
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
    return nullptr;
  }
  if (writes && IsStandardOutput(fd)) ConStandardOutputTaken();
  return std::make_unique<FdFile>(fd);
}

class HostFileSystem : public HostFs {
 public:
  std::unique_ptr<HostFile> Open(std::string_view dos_name, OpenMode mode) override {
    if (IsDeviceName(dos_name)) {
      std::string dev = Upper(dos_name);
      if (dev.back() == ':') dev.pop_back();
      if (dev == "CON") return std::make_unique<ConsoleFile>();
      if (dev == "NUL") return std::make_unique<NullFile>();
      const char* node = dev == "LPT2" ? "/dev/lp1" : "/dev/lp0";
      int fd = ::open(node, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return nullptr;
      return std::make_unique<FdFile>(fd);
    }
    if (dos_name.empty()) return nullptr;
    return OpenHostPath(HostPath(dos_name), mode);
  }

  std::unique_ptr<HostFile> OpenFound(const FoundFile& f, OpenMode mode) override {
    return OpenHostPath(f.host_path, mode);
  }

  bool IsDirectory(std::string_view dos_name) override {
    if (IsDeviceName(dos_name)) return false;
    const std::string path = HostPath(dos_name);
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::vector<FoundFile> Find(std::string_view dos_dir) override {
    std::vector<FoundFile> found;
    std::string dir = HostPath(dos_dir);
    std::string open_dir = dir.empty() ? "." : dir;
    DIR* d = ::opendir(open_dir.c_str());
    if (d == nullptr) return found;
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (!ValidDosName(n)) continue;
      std::string host = dir.empty() ? n : (dir == "/" ? "/" + n : dir + "/" + n);
      struct stat st;
      if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) >= (uint64_t{1} << 32)) continue;
      found.push_back(FoundFile{Upper(n), static_cast<uint32_t>(st.st_size), host});
    }
    ::closedir(d);
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
      return a.name != b.name ? a.name < b.name : a.host_path < b.host_path;
    });
    return found;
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

void SetExistenceTestFilesOnly(bool on) { g_existing_files_only = on; }

void ForgetDirectoryListings() { g_listing.valid = false; }

bool IsDeviceName(std::string_view name) {
  std::string u = Upper(name);
  if (!u.empty() && u.back() == ':') u.pop_back();
  return u == "CON" || u == "PRN" || u == "LPT1" || u == "LPT2" || u == "NUL";
}

// ---- Text streams --------------------------------------------------------

TextWriter::TextWriter(std::unique_ptr<HostFile> file) : file_(std::move(file)) {}

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Close() {
  if (file_ != nullptr) {
    Flush();
    file_.reset();
  }
  return ok_;
}

void TextWriter::Puts(std::string_view text) {
  if (!ok_ || file_ == nullptr) return;
  for (char c : text) {
    if (c == '\n') pending_.push_back('\r');
    pending_.push_back(c);
  }
  if (pending_.size() >= 8192) Flush();
}

void TextWriter::Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  Puts(text);
}

void TextWriter::Flush() {
  if (pending_.empty()) return;
  long w = file_->Write(pending_.data(), pending_.size());
  if (w != static_cast<long>(pending_.size())) ok_ = false;
  pending_.clear();
}

TextReader::TextReader(std::unique_ptr<HostFile> file) : file_(std::move(file)) {}

int TextReader::Next() {
  for (;;) {
    if (ended_) return -1;
    if (pos_ + 1 >= data_.size() && !eof_ && !error_) {
      // Keep one character of look-ahead for the CR LF pair.
      data_.erase(0, pos_);
      pos_ = 0;
      char chunk[65536];
      long r = file_->Read(chunk, sizeof chunk);
      if (r < 0) error_ = true;
      if (r <= 0) eof_ = true;
      if (r > 0) data_.append(chunk, static_cast<size_t>(r));
    }
    if (pos_ >= data_.size()) return error_ ? -2 : -1;
    char c = data_[pos_++];
    if (c == 26) {  // Ctrl-Z ends the file
      ended_ = true;
      return -1;
    }
    if (c == '\r' && pos_ < data_.size() && data_[pos_] == '\n') continue;
    return static_cast<unsigned char>(c);
  }
}

int TextReader::Gets(char* buf, int size) {
  if (size <= 0) return -1;
  int n = 0;
  while (n < size - 1) {
    int c = Next();
    if (c == -2) {
      buf[n] = '\0';
      return -1;
    }
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n > 0 ? 1 : 0;
}

std::unique_ptr<TextWriter> OpenTextWrite(std::string_view dos_name) {
  std::unique_ptr<HostFile> f = Fs().Open(dos_name, OpenMode::kCreate);
  if (!f) return nullptr;
  return std::make_unique<TextWriter>(std::move(f));
}

std::unique_ptr<TextReader> OpenTextRead(const FoundFile& f) {
  std::unique_ptr<HostFile> h = Fs().OpenFound(f, OpenMode::kRead);
  if (!h) return nullptr;
  return std::make_unique<TextReader>(std::move(h));
}

}  // namespace quillon

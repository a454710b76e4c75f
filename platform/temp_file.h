// Temporary files: the unpacked copy of a compressed or archived image, and
// the work copy a diskette capture is written back through.  Each is a host
// file of its own, created with a unique name and removed again when it is
// destroyed, when the program ends (exit, or a signal that ends it) and after
// every failure; nothing is ever left behind by a run that ends normally or
// by Ctrl-C.
#ifndef QUILLON_PLATFORM_TEMP_FILE_H_
#define QUILLON_PLATFORM_TEMP_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/hostfs.h"

namespace quillon {

class TempFile : public HostFile {
 public:
  // A new empty file "<dir>/<prefix>XXXXXX", readable and writable, with
  // permissions `mode` (before the umask); nullptr (and the reason in
  // `error`) when it cannot be made or the table of live temporary files is
  // full.
  static std::unique_ptr<TempFile> Create(const std::string& dir, const std::string& prefix,
                                          std::string* error, unsigned mode = 0600);
  ~TempFile() override;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  int Descriptor() const override { return fd_; }
  // The file has been renamed away by its owner: it is no longer removed.
  void Release();

  long Read(void* buf, size_t n) override;
  long Write(const void* buf, size_t n) override;
  long ReadAt(uint64_t offset, void* buf, size_t n) override;
  long WriteAt(uint64_t offset, const void* buf, size_t n) override;
  bool Seek(uint64_t offset) override;
  int64_t Size() override;

 private:
  TempFile(int fd, std::string path, int slot) : fd_(fd), path_(std::move(path)), slot_(slot) {}
  int fd_;
  std::string path_;
  int slot_;  // in the table the signal handlers remove from
  uint64_t pos_ = 0;
};

// Copies `from` into `to` whole, a buffer at a time; false (and why in
// `error`) when a read or a write fails.
bool CopyHostFile(HostFile& from, HostFile& to, std::string* error);

// Where unpacked images go: $TMPDIR when set, else /tmp.
std::string TemporaryDirectory();

// Removes every live temporary file.  Safe in a signal handler (it only
// calls unlink); the files' objects are left to their owners.
void RemoveTemporaryFiles();

// The number of live temporary files (for the tests).
int LiveTemporaryFiles();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_TEMP_FILE_H_

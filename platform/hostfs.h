// Host files, devices, text streams and directory search, standing in for
// the DOS file services.
//
// DOS names on a Linux file system:
//  - "\" and "/" both separate directories; a drive prefix "X:" is dropped
//    ("X:\A" starts at the root, "X:A" in the current directory).
//  - Names are passed as the user typed them.  Every component of a path is
//    found by that spelling first, then by its upper-case form, then without
//    regard to case (the first match in byte order); a file that does not
//    exist yet is created with its name upper-cased.
//  - CON, PRN, LPT1, LPT2 and NUL, in any case, with or without a trailing
//    colon, are devices: CON is the console, NUL discards, PRN and LPT1 are
//    /dev/lp0, LPT2 is /dev/lp1.
//  - No file opened for writing may be the connected image file: such an open
//    fails as any other open failure does (see SetConnectedImage).
//
// Handles translate nothing.  Text streams work as DOS text mode: "\n" is
// written as CR LF; on reading a CR before LF is dropped, a bare LF also ends
// a line, and Ctrl-Z (26) ends the file.
#ifndef QUILLON_PLATFORM_HOSTFS_H_
#define QUILLON_PLATFORM_HOSTFS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quillon {

// The longest host path Linux takes (PATH_MAX without the terminator).
constexpr size_t kHostPathMax = 4095;

// A file handle in binary mode, or a character device.  Closed on destruction.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Bytes transferred, or -1 on error.
  virtual long Read(void* buf, size_t n) = 0;
  virtual long Write(const void* buf, size_t n) = 0;
  // Positioned transfers (the current position is not used or moved).
  virtual long ReadAt(uint64_t offset, void* buf, size_t n) = 0;
  virtual long WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
  // Seek from the start; false on failure.
  virtual bool Seek(uint64_t offset) = 0;
  // Size in bytes (seek to the end), -1 on failure.
  virtual int64_t Size() = 0;
  // Sets the modification time of a regular file to local time `t`; false
  // (and nothing changed) for devices, pipes and times that do not exist.
  virtual bool SetModified(const LocalTime&) { return false; }
};

enum class OpenMode {
  kRead,           // existing file, read only
  kReadWrite,      // existing file, read and write
  kWriteExisting,  // existing file, write only, never created (existence test)
  kCreate,         // create or truncate, write only, readable and writable
};

// One regular file of a host directory as the directory search delivers it.
struct FoundFile {
  std::string name;       // DOS name, upper case, e.g. "README.TXT"
  uint32_t size;          // bytes
  std::string host_path;  // the real host path, for opening
};

class HostFs {
 public:
  virtual ~HostFs() = default;
  // Opens a DOS name (a file or a device); nullptr on failure.
  virtual std::unique_ptr<HostFile> Open(std::string_view dos_name,
                                         OpenMode mode) = 0;
  // Opens a file that Find() delivered, by its real host name.
  virtual std::unique_ptr<HostFile> OpenFound(const FoundFile& f,
                                              OpenMode mode) = 0;
  // The regular files with DOS names (8.3, no forbidden characters, below
  // 4 GiB) of the directory `dos_dir` ("" = current directory; otherwise a
  // directory path that may end in "\" or "/"), upper-cased, in byte order of
  // the upper-cased names.  An invalid or missing directory gives none.
  virtual std::vector<FoundFile> Find(std::string_view dos_dir) = 0;
  // True when `dos_name` names an existing directory.  (A file system without
  // directories, as a test may install, answers false.)
  virtual bool IsDirectory(std::string_view dos_name) {
    (void)dos_name;
    return false;
  }
};

HostFs& Fs();
// Installs `fs` (not owned); nullptr reinstalls the host file system.
void SetFs(HostFs* fs);

// Names the connected image file (nullptr: none).  Opens for writing
// (kWriteExisting, kCreate) of that same file fail from then on.
void SetConnectedImage(const HostFile* image);

// With options, the existence test (kWriteExisting) sees regular files only,
// and never standard output: a pipe or a device (/dev/null) holds nothing to
// overwrite, and /dev/stdout is where the caller wants the data, so writing
// to one asks no question.  Off by default.
void SetExistenceTestFilesOnly(bool on);

// Case-insensitive lookups keep the listing of the last directory read for
// the rest of a command (it follows the files the program creates and the
// directory's modification time).  The shell drops it before every command,
// so changes made between commands are always seen.
void ForgetDirectoryListings();

// True when `name` is one of the device names above (any case, optional ':').
bool IsDeviceName(std::string_view name);

// A text stream for writing in DOS text mode.  Text is collected and written
// in large pieces; once a write has failed (a full disk, a device error),
// nothing more is written, so the file holds what was written before.
class TextWriter {
 public:
  explicit TextWriter(std::unique_ptr<HostFile> file);
  ~TextWriter();
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Puts(std::string_view text);
  // False once a write failed.
  bool ok() const { return ok_; }
  // Writes what is pending and closes the file; false when any write failed.
  bool Close();

 private:
  void Flush();
  std::unique_ptr<HostFile> file_;
  std::string pending_;
  bool ok_ = true;
};

// A text stream for reading in DOS text mode.
class TextReader {
 public:
  explicit TextReader(std::unique_ptr<HostFile> file);
  // As fgets: reads up to size - 1 characters, stopping after a line feed;
  // terminates `buf`.  Returns 1 when characters were read, 0 at the end of
  // the file with nothing read, -1 on a read error.
  int Gets(char* buf, int size);

 private:
  int Next();  // next translated character, -1 end, -2 error
  std::unique_ptr<HostFile> file_;
  std::string data_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool error_ = false;
  bool ended_ = false;  // Ctrl-Z seen
};

// Opens `dos_name` as a text stream: for writing creates or truncates it
// (devices too); nullptr on failure.
std::unique_ptr<TextWriter> OpenTextWrite(std::string_view dos_name);
std::unique_ptr<TextReader> OpenTextRead(const FoundFile& f);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_HOSTFS_H_

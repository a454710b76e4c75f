// Text streams on host files, as DOS text mode has them: "\n" is written as
// CR LF; on reading a CR before LF is dropped, a bare LF also ends a line,
// and Ctrl-Z (26) ends the file.
#ifndef QUILLON_PLATFORM_TEXTSTREAM_H_
#define QUILLON_PLATFORM_TEXTSTREAM_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/hostfs.h"
#include "platform/text_buffer.h"

namespace quillon {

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

  // The next line, without its line end (LF, or CR LF), in *line, valid
  // until the next call; *ended tells whether a line feed ended it (not so
  // for a last line without one).  1 for a line; 0 at the end of the file;
  // kReadFailed on a read error; kLineTooLong for a line of more than max
  // characters.  The file is read in large pieces and each line found with
  // one search.  Not to be mixed with Gets on one stream.
  static constexpr int kReadFailed = -1;
  static constexpr int kLineTooLong = -2;
  int ReadLine(std::string_view* line, size_t max, bool* ended);

 private:
  bool ReadMore();  // appends the next piece of the file; false at its end
  const char* Text() const { return reinterpret_cast<const char*>(buf_.data()); }
  int Next();  // next translated character, -1 end, -2 error
  std::unique_ptr<HostFile> file_;
  TextBuffer buf_;  // the file's bytes read; those from pos_ on not yet taken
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

#endif  // QUILLON_PLATFORM_TEXTSTREAM_H_

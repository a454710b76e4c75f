#include "platform/textstream.h"

#include <cstdarg>
#include <cstring>

#include "platform/format.h"

namespace quillon {
namespace {

constexpr size_t kReadPiece = size_t{1} << 16;
constexpr char kCtrlZ = 26;  // ends the file

}  // namespace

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
  // What lies between line ends goes in whole; each line end becomes CR LF.
  for (size_t nl; (nl = text.find('\n')) != std::string_view::npos; text.remove_prefix(nl + 1)) {
    pending_.append(text.data(), nl);
    pending_.append("\r\n", 2);
  }
  pending_.append(text);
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
  // A short write counts as failure: the rest is dropped and Puts ignores later text.
  if (w != static_cast<long>(pending_.size())) ok_ = false;
  pending_.clear();
}

TextReader::TextReader(std::unique_ptr<HostFile> file) : file_(std::move(file)) {
  buf_.Reserve(kReadPiece);
}

int TextReader::Next() {
  for (;;) {
    if (ended_) return -1;
    // Keep one character of look-ahead for the CR LF pair.
    if (pos_ + 1 >= buf_.size()) ReadMore();
    if (pos_ >= buf_.size()) return error_ ? -2 : -1;
    const char c = static_cast<char>(buf_.data()[pos_++]);
    if (c == 26) {  // Ctrl-Z ends the file
      ended_ = true;
      return -1;
    }
    if (c == '\r' && pos_ < buf_.size() && buf_.data()[pos_] == '\n') continue;
    return static_cast<unsigned char>(c);
  }
}

int TextReader::Gets(char* buf, int size) {
  if (size <= 0) return -1;
  int n = 0;
  while (n < size - 1) {
    int c = Next();
    // An error fails even a partly read line, whereas at the end of the file that line still
    // returns 1.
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

bool TextReader::ReadMore() {
  if (eof_ || error_) return false;
  // What is left moves to the front; the buffer grows only for a line
  // longer than a piece.  It is never cleared: a read fills what it uses.
  buf_.DropFront(pos_);
  pos_ = 0;
  const long r = file_->Read(buf_.Room(kReadPiece), kReadPiece);
  if (r > 0) buf_.Added(static_cast<size_t>(r));
  if (r < 0) error_ = true;
  if (r <= 0) eof_ = true;
  return r > 0;
}

int TextReader::ReadLine(std::string_view* line, size_t max, bool* ended) {
  // The line of `len` bytes at pos_, followed by `skip` bytes of line end.
  auto deliver = [&](size_t len, size_t skip, bool by_lf) {
    const size_t at = pos_;
    pos_ += len + skip;
    *ended = by_lf;
    if (by_lf && len > 0 && Text()[at + len - 1] == '\r') --len;
    if (len > max) return kLineTooLong;
    *line = std::string_view(Text() + at, len);
    return 1;
  };
  if (ended_) return 0;
  size_t searched = 0;  // bytes after pos_ known to hold no line end
  for (;;) {
    const char* start = Text() + pos_;
    const size_t avail = buf_.size() - pos_;
    const void* lf = std::memchr(start + searched, '\n', avail - searched);
    const size_t limit = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - start) : avail;
    const void* z = std::memchr(start + searched, kCtrlZ, limit - searched);
    if (z != nullptr) {
      ended_ = true;
      const size_t len = static_cast<size_t>(static_cast<const char*>(z) - start);
      return len == 0 ? 0 : deliver(len, 1, false);
    }
    if (lf != nullptr) return deliver(limit, 1, true);
    // No line end yet: one that is not within reach makes the line too long.
    if (avail > max + 1) return kLineTooLong;
    searched = avail;
    if (!ReadMore()) {
      if (error_) return kReadFailed;
      return avail == 0 ? 0 : deliver(avail, 0, false);
    }
  }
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

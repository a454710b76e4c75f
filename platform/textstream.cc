#include "platform/textstream.h"

#include <cstdarg>

#include "platform/format.h"

namespace quillon {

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

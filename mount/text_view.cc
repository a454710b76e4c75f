#include "mount/text_view.h"

#include <cerrno>
#include <unordered_map>

#include "device/codes.h"
#include "volume/layout.h"

namespace quillon {
namespace {

constexpr uint8_t kCarriage = rec::kFortranCc | rec::kImpliedCc | rec::kPrintCc;
constexpr int kOrgShift = 4;

TextStyle ViewStyle() { return HostText(LineEnd::kLf); }

// Text sizes by file and sequence number.
std::unordered_map<uint32_t, uint64_t>& Sizes() {
  static std::unordered_map<uint32_t, uint64_t> sizes;
  return sizes;
}

uint32_t Key(word fid, word seq) { return uint32_t{fid} << 16 | seq; }

}  // namespace

bool IsTextFile(const FileInfo& info) {
  return (info.ratt & kCarriage) != 0 && (info.rtyp >> kOrgShift) == 0;
}

int TextSize(const FileInfo& info, uint64_t* size) {
  auto it = Sizes().find(Key(info.fid, info.seq));
  if (it != Sizes().end()) {
    *size = it->second;
    return 0;
  }
  static RSXFILE* f = new RSXFILE;  // one, for its size
  if (int err = LoadHeader(info.fid, info.seq, f)) return err;
  if (TextSize(f, ViewStyle(), size) != kOk) return EIO;
  Sizes()[Key(info.fid, info.seq)] = *size;
  return 0;
}

void ForgetTextSizes() { Sizes().clear(); }

TextViewReader::TextViewReader() = default;
TextViewReader::~TextViewReader() = default;

int TextViewReader::Open(word fid, word seq) {
  fid_ = fid;
  seq_ = seq;
  file_ = std::make_unique<RSXFILE>();
  return Restart();
}

int TextViewReader::Restart() {
  text_.reset();
  ended_ = false;
  if (int err = LoadHeader(fid_, seq_, file_.get())) return err;
  text_ = std::make_unique<TextRecords>(file_.get(), ViewStyle());
  return 0;
}

long TextViewReader::Read(uint64_t offset, size_t n, uint8_t* out) {
  if (text_ == nullptr || offset < text_->offset()) {
    if (Restart() != 0) return -EIO;
  }
  if (offset > text_->offset() && !ended_) {
    const int j = text_->SkipTo(offset);
    if (j == kEndOfFile) ended_ = true;
    else if (j != kOk) return -EIO;
  }
  if (offset != text_->offset()) return 0;  // past the end
  size_t done = 0;
  while (done < n && !ended_) {
    size_t got = 0;
    const int j = text_->Read(out + done, n - done, &got);
    if (j == kEndOfFile) ended_ = true;
    else if (j != kOk) return -EIO;
    done += got;
  }
  return static_cast<long>(done);
}

}  // namespace quillon

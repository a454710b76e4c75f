#include "device/container.h"

#include <cstring>

#include "device/capture_check.h"
#include "device/sector_image.h"
#include "platform/archive_signature.h"
#include "platform/helper.h"
#include "platform/unpacked.h"
#include "platform/temp_file.h"

namespace quillon {
namespace {

constexpr size_t kNamesShown = 8;  // of an archive's files, in a message

struct Head {
  uint8_t bytes[kArchiveSniffBytes] = {};
  size_t n = 0;
  bool home_block = false;
};

Head ReadHead(HostFile& f, HomeBlockTest holds_home_block) {
  Head h;
  long n = f.ReadAt(0, h.bytes, sizeof h.bytes);
  h.n = n > 0 ? static_cast<size_t>(n) : 0;
  uint8_t block[kBlockSize];
  if (holds_home_block != nullptr && f.ReadAt(kBlockSize, block, kBlockSize) == kBlockSize)
    h.home_block = holds_home_block(block);
  return h;
}

constexpr size_t kNameShown = 80;  // characters of one name

// A name from an archive as a message shows it: no control characters (a
// hostile archive's names could drive the terminal), and not too long.
std::string Shown(const std::string& name) {
  std::string s = name.substr(0, kNameShown);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name.size() > kNameShown ? s + "..." : s;
}

std::string NameList(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) s += ' ';
    s += Shown(names[i]);
  }
  if (names.size() > kNamesShown) s += " ...";
  return s;
}

std::string UnpackError(UnpackResult r, const Unpacked& u, const std::string& member) {
  const std::string kind = u.kind.empty() ? "archive" : u.kind;
  switch (r) {
    case UnpackResult::kDamaged: return "damaged " + kind + " data (" + u.error + ")";
    case UnpackResult::kNoImage: return kind + " archive holds no file";
    case UnpackResult::kSeveral:
      return kind + " archive holds several files, choose one as ARCHIVE:MEMBER: " + NameList(u.names);
    case UnpackResult::kNoMember: return kind + " archive holds no " + Shown(member) + ": " + NameList(u.names);
    case UnpackResult::kWriteFailed: return "cannot unpack into " + TemporaryDirectory() + " (" + u.error + ")";
    case UnpackResult::kTooLarge:
      return kind + " image larger than " + std::to_string(kImageMaxBlocks) + " blocks";
    case UnpackResult::kNoHelper: return std::string("cannot unpack it: ") + kHelperName + " does not run";
    case UnpackResult::kInterrupted: return "unpacking interrupted";
    case UnpackResult::kOk: break;
  }
  return "";
}

bool OpenCapture(HostFile& f, CaptureFormat format, const std::string& commit_path, ImageSource* out,
                 std::string* error) {
  std::unique_ptr<SectorImage> s;
  if (CheckCapture(f, format, error)) s = SectorImage::Open(f, format, commit_path, error);
  if (s == nullptr) {
    // What keeps the program from reading it is said as it is; the rest
    // is what is wrong with the capture.
    if (error->rfind("cannot ", 0) != 0 && error->rfind("reading interrupted", 0) != 0)
      *error = std::string("damaged ") + CaptureName(format) + " image (" + *error + ")";
    return false;
  }
  out->read_only = out->read_only || !s->writable();
  out->file = std::move(s);
  return true;
}

// The unpacking helper (platform/helper.h) reads `f` and writes `out`.  A
// file of no descriptor of its own (one a test holds in memory) goes to it
// through a temporary copy.
UnpackResult UnpackApart(HostFile& f, const std::string& member, TempFile& out, Unpacked* u) {
  std::unique_ptr<TempFile> copy;
  int src = f.Descriptor();
  if (src < 0) {
    std::string error;
    copy = TempFile::Create(TemporaryDirectory(), "quillon-", &error);
    if (copy == nullptr || !CopyHostFile(f, *copy, &error)) {
      u->error = error;
      return UnpackResult::kWriteFailed;
    }
    src = copy->fd();
  }
  const uint64_t max_bytes = static_cast<uint64_t>(kImageMaxBlocks) * kBlockSize;
  const HelperResult h = RunHelper({"unpack", member, std::to_string(max_bytes)}, {src, out.fd()});
  if (h.ended && h.status <= static_cast<int>(UnpackResult::kTooLarge) && DecodeUnpacked(h.message, u))
    return static_cast<UnpackResult>(h.status);
  uint8_t head[kArchiveSniffBytes] = {};
  const long n = f.ReadAt(0, head, sizeof head);
  const char* kind = SignatureKind(head, n > 0 ? static_cast<size_t>(n) : 0);
  u->kind = kind != nullptr ? kind : "";
  u->error = "the unpacking failed";
  if (h.interrupted) return UnpackResult::kInterrupted;
  return h.missing ? UnpackResult::kNoHelper : UnpackResult::kDamaged;
}

// The unpacked copy of archive `f`: a plain image, or a capture.
bool Unpack(HostFile& f, const std::string& member, HomeBlockTest test, ImageSource* out,
            std::string* error) {
  std::unique_ptr<TempFile> tmp = TempFile::Create(TemporaryDirectory(), "quillon-", error);
  if (tmp == nullptr) {
    *error = "cannot unpack into " + TemporaryDirectory() + " (" + *error + ")";
    return false;
  }
  Unpacked u;
  UnpackResult r = UnpackApart(f, member, *tmp, &u);
  if (r != UnpackResult::kOk) {
    *error = UnpackError(r, u, member);
    return false;
  }
  out->container = u.kind;
  out->read_only = true;
  const Head h = ReadHead(*tmp, test);
  const CaptureFormat format = h.home_block ? CaptureFormat::kNone : SniffCapture(h.bytes, h.n);
  if (format == CaptureFormat::kNone) {
    out->file = std::move(tmp);
    return true;
  }
  out->container += std::string(" ") + CaptureName(format);
  return OpenCapture(*tmp, format, "", out, error);
}

}  // namespace

ContainerOutcome OpenContainer(HostFile& f, const std::string& member, const std::string& commit_path,
                               HomeBlockTest holds_home_block, ImageSource* out, std::string* error) {
  const Head h = ReadHead(f, holds_home_block);
  if (!h.home_block && LooksLikeArchive(h.bytes, h.n)) {
    return Unpack(f, member, holds_home_block, out, error) ? ContainerOutcome::kOpened
                                                          : ContainerOutcome::kFailed;
  }
  if (!member.empty()) return ContainerOutcome::kNoArchive;
  const CaptureFormat format = h.home_block ? CaptureFormat::kNone : SniffCapture(h.bytes, h.n);
  if (format == CaptureFormat::kNone) return ContainerOutcome::kPlain;
  out->container = CaptureName(format);
  return OpenCapture(f, format, commit_path, out, error) ? ContainerOutcome::kOpened
                                                         : ContainerOutcome::kFailed;
}

bool CommitImage(HostFile* f, std::string* error) {
  SectorImage* s = dynamic_cast<SectorImage*>(f);
  if (s == nullptr || !s->writable()) return true;
  const std::string path = s->commit_path();
  const bool ok = s->Commit(error);
  SetConnectedImagePath(path);  // the capture is another file now
  return ok;
}

}  // namespace quillon

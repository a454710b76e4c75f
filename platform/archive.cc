#include "platform/archive.h"
#include "platform/archive_signature.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quillon {
namespace {

constexpr size_t kReadBuffer = 64 * 1024;
constexpr size_t kGzipTrailer = 8;

// libarchive's view of the source file: sequential reads from a position
// of our own, and seeks for the formats that jump (zip, 7z).
struct Source {
  HostFile* file;
  uint64_t pos = 0;
  int64_t size = 0;
  std::unique_ptr<uint8_t[]> buf{new uint8_t[kReadBuffer]};
};

la_ssize_t ReadSource(struct archive* a, void* data, const void** block) {
  Source* s = static_cast<Source*>(data);
  long n = s->file->ReadAt(s->pos, s->buf.get(), kReadBuffer);
  if (n < 0) {
    archive_set_error(a, EIO, "read error");
    return -1;
  }
  s->pos += static_cast<uint64_t>(n);
  *block = s->buf.get();
  return n;
}

la_int64_t SeekSource(struct archive*, void* data, la_int64_t offset, int whence) {
  Source* s = static_cast<Source*>(data);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->pos) : s->size;
  int64_t to = base + offset;
  if (to < 0) return ARCHIVE_FATAL;
  s->pos = static_cast<uint64_t>(to);
  return to;
}

la_int64_t SkipSource(struct archive*, void* data, la_int64_t request) {
  Source* s = static_cast<Source*>(data);
  if (request <= 0) return 0;
  int64_t left = s->size - static_cast<int64_t>(s->pos);
  int64_t n = request < left ? request : (left > 0 ? left : 0);
  s->pos += static_cast<uint64_t>(n);
  return n;
}

const char* Suffix(int filter) {
  switch (filter) {
    case ARCHIVE_FILTER_GZIP: return "gz";
    case ARCHIVE_FILTER_XZ: return "xz";
    case ARCHIVE_FILTER_BZIP2: return "bz2";
    default: return nullptr;
  }
}

// "gzip" for a stream alone, "zip", "7z", "tar" or "tar.gz" for archives.
std::string KindOf(struct archive* a) {
  const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  const int filter = archive_filter_count(a) > 1 ? archive_filter_code(a, 0) : ARCHIVE_FILTER_NONE;
  std::string filter_name = filter == ARCHIVE_FILTER_NONE ? "" : archive_filter_name(a, 0);
  switch (format) {
    case ARCHIVE_FORMAT_RAW: return filter_name;
    case ARCHIVE_FORMAT_ZIP: return "zip";
    case ARCHIVE_FORMAT_7ZIP: return "7z";
    case ARCHIVE_FORMAT_TAR: {
      const char* s = Suffix(filter);
      return s != nullptr ? std::string("tar.") + s : filter_name.empty() ? "tar" : "tar " + filter_name;
    }
    default: break;
  }
  const char* name = archive_format_name(a);
  return name != nullptr ? name : "archive";
}

std::string ErrorOf(struct archive* a) {
  const char* e = archive_error_string(a);
  return e != nullptr && e[0] != '\0' ? e : "unreadable";
}

// The CRC-32 of gzip (and zip): reflected polynomial 0xEDB88320.
struct Crc32 {
  uint32_t table[256];
  Crc32() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) const {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
  }
};

// Copies the data of the current entry into `out`.  A warning on its data
// is a damage too (a zip member's CRC that does not match).
UnpackResult CopyEntry(struct archive* a, HostFile& out, Unpacked* info, uint64_t max_bytes) {
  static const Crc32 crc32;
  info->crc = 0;
  info->bytes = 0;
  for (;;) {
    const void* block;
    size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return UnpackResult::kOk;
    if (r < ARCHIVE_OK) {
      info->error = ErrorOf(a);
      return UnpackResult::kDamaged;
    }
    if (static_cast<uint64_t>(offset) == info->bytes) {
      info->crc = crc32.Update(info->crc, static_cast<const uint8_t*>(block), size);
      info->bytes += size;
    }
    if (offset < 0 || static_cast<uint64_t>(offset) > max_bytes || size > max_bytes - static_cast<uint64_t>(offset))
      return UnpackResult::kTooLarge;
    if (size > 0 && out.WriteAt(static_cast<uint64_t>(offset), block, size) != static_cast<long>(size)) {
      info->error = std::strerror(errno != 0 ? errno : EIO);
      return UnpackResult::kWriteFailed;
    }
  }
}

// The member asked for: the name exactly, or without regard to case.
bool Matches(const std::string& name, const std::string& member) {
  return name == member || strcasecmp(name.c_str(), member.c_str()) == 0;
}

// A sparse entry that ends in a hole still gets its full size.
UnpackResult FillTo(struct archive_entry* e, HostFile& out, Unpacked* info, uint64_t max_bytes) {
  if (!archive_entry_size_is_set(e)) return UnpackResult::kOk;
  const la_int64_t size = archive_entry_size(e);
  if (size <= 0 || out.Size() >= size) return UnpackResult::kOk;
  if (static_cast<uint64_t>(size) > max_bytes) return UnpackResult::kTooLarge;
  const uint8_t zero = 0;
  if (out.WriteAt(static_cast<uint64_t>(size - 1), &zero, 1) == 1) return UnpackResult::kOk;
  info->error = std::strerror(errno != 0 ? errno : EIO);
  return UnpackResult::kWriteFailed;
}

// The entries of the archive in turn; the one chosen is copied out, and
// the names of the others are gathered.
UnpackResult Walk(struct archive* a, const std::string& member, HostFile& out, Unpacked* info,
                  uint64_t max_bytes) {
  bool copied = false;
  for (;;) {
    struct archive_entry* e;
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      info->error = ErrorOf(a);
      return UnpackResult::kDamaged;
    }
    if (info->kind.empty()) info->kind = KindOf(a);
    if (archive_entry_filetype(e) != AE_IFREG && archive_entry_filetype(e) != 0) continue;
    const char* p = archive_entry_pathname(e);
    std::string name = p != nullptr ? p : "";
    info->names.push_back(name);
    const bool take = !copied && (member.empty() ? info->names.size() == 1 : Matches(name, member));
    if (!take) continue;
    UnpackResult u = CopyEntry(a, out, info, max_bytes);
    if (u == UnpackResult::kOk) u = FillTo(e, out, info, max_bytes);
    if (u != UnpackResult::kOk) return u;
    copied = true;
  }
  if (info->kind.empty()) info->kind = KindOf(a);
  if (info->names.empty()) return UnpackResult::kNoImage;
  if (!member.empty()) return copied ? UnpackResult::kOk : UnpackResult::kNoMember;
  return info->names.size() == 1 ? UnpackResult::kOk : UnpackResult::kSeveral;
}

// The CRC-32 of the last `n` bytes of the `size` bytes of `out`.
bool TailCrc(HostFile& out, uint64_t size, uint64_t n, uint32_t* crc) {
  static const Crc32 crc32;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kReadBuffer]);
  *crc = 0;
  for (uint64_t at = size - n; at < size;) {
    const long got = out.ReadAt(at, buf.get(), static_cast<size_t>(std::min<uint64_t>(kReadBuffer, size - at)));
    if (got <= 0) return false;
    *crc = crc32.Update(*crc, buf.get(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  return true;
}

// libarchive does not check the trailer of a gzip stream: the CRC-32 and
// the size (modulo 2^32) of what it holds, in its last eight bytes.  A
// file of several gzip members (as bgzip and pigz -i write) carries the
// last member's: that member is the last so many bytes of what was
// unpacked, whose CRC is then checked.
UnpackResult CheckGzipTrailer(HostFile& src, HostFile& out, Unpacked* info) {
  uint8_t t[kGzipTrailer];
  const int64_t size = src.Size();
  if (size < static_cast<int64_t>(kGzipTrailer) ||
      src.ReadAt(static_cast<uint64_t>(size) - kGzipTrailer, t, kGzipTrailer) != kGzipTrailer)
    return UnpackResult::kOk;  // libarchive has found the stream whole
  auto le32 = [&](int at) {
    return uint32_t{t[at]} | uint32_t{t[at + 1]} << 8 | uint32_t{t[at + 2]} << 16 | uint32_t{t[at + 3]} << 24;
  };
  const uint32_t crc = le32(0), length = le32(4);
  if (crc == info->crc && length == static_cast<uint32_t>(info->bytes)) return UnpackResult::kOk;
  uint32_t tail = 0;
  if (length < info->bytes && TailCrc(out, info->bytes, length, &tail) && tail == crc) return UnpackResult::kOk;
  info->error = "CRC error";
  return UnpackResult::kDamaged;
}

}  // namespace

UnpackResult UnpackImage(HostFile& src, const std::string& member, HostFile& out, Unpacked* info,
                         uint64_t max_bytes) {
  Source s;
  s.file = &src;
  s.size = src.Size();
  struct archive* a = archive_read_new();
  if (a == nullptr) {
    info->error = "out of memory";
    return UnpackResult::kDamaged;
  }
  // Only what images come in: linked statically, the other formats'
  // readers stay out of the program, and out of its memory.
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_raw(a);
  archive_read_set_callback_data(a, &s);
  archive_read_set_read_callback(a, ReadSource);
  archive_read_set_seek_callback(a, SeekSource);
  archive_read_set_skip_callback(a, SkipSource);
  UnpackResult r;
  if (archive_read_open1(a) != ARCHIVE_OK) {
    info->error = ErrorOf(a);
    r = UnpackResult::kDamaged;
  } else {
    r = Walk(a, member, out, info, max_bytes);
    if (r == UnpackResult::kOk && info->kind == "gzip") r = CheckGzipTrailer(src, out, info);
  }
  archive_read_free(a);
  if (info->kind.empty()) {
    uint8_t head[kArchiveSniffBytes] = {};
    const long n = src.ReadAt(0, head, sizeof head);
    const char* kind = SignatureKind(head, n > 0 ? static_cast<size_t>(n) : 0);
    info->kind = kind != nullptr ? kind : "archive";
  }
  return r;
}

}  // namespace quillon

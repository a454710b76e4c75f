// Opening and reading files, for the FUSE front end.  A binary file of an
// image in logical order is answered with stretches of the image file that
// the kernel moves itself; the rest is read through the volume code.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "device/blockdev.h"
#include "mount/fuse_state.h"
#include "mount/open_file.h"
#include "platform/hostfs.h"

namespace quillon {
namespace {

void OnOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return (void)fuse_reply_err(req, EROFS);
  const NodeKind kind = KindOf(ino);
  if (kind != NodeKind::kVersion && kind != NodeKind::kHighest)
    return (void)fuse_reply_err(req, EISDIR);
  Front& f = Of(req);
  std::unique_lock hold(f.lock);
  Refresh(f);
  auto file = std::make_unique<OpenFile>(f.tree.options());
  if (int err = file->Open(FidOf(ino), SeqOf(ino))) return (void)fuse_reply_err(req, err);
  fi->fh = reinterpret_cast<uint64_t>(file.release());
  fi->keep_cache = KeepCache(f, ino);
  if (fuse_reply_open(req, fi) != 0) delete reinterpret_cast<OpenFile*>(fi->fh);
}

// Answers a read with the image's own bytes (the lock shared); false when
// it cannot.
bool ReplyFromImage(fuse_req_t req, const OpenFile& file, size_t size, off_t off) {
  const HostFile* image = Virtual().virlun.get();
  const int fd = image != nullptr ? image->Descriptor() : -1;
  std::vector<FileReader::Piece> pieces;
  if (fd < 0 || !file.Pieces(static_cast<uint64_t>(off), size, &pieces)) return false;
  if (pieces.empty()) return fuse_reply_buf(req, nullptr, 0), true;
  std::vector<uint8_t> room(sizeof(fuse_bufvec) + pieces.size() * sizeof(fuse_buf));
  auto* v = reinterpret_cast<fuse_bufvec*>(room.data());
  *v = FUSE_BUFVEC_INIT(0);
  v->count = pieces.size();
  for (size_t i = 0; i < pieces.size(); ++i) {
    fuse_buf& b = v->buf[i];
    b = fuse_buf{};
    b.size = pieces[i].len;
    b.flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK | FUSE_BUF_FD_RETRY);
    b.fd = fd;
    b.pos = static_cast<off_t>(pieces[i].at);
  }
  return fuse_reply_data(req, v, FUSE_BUF_SPLICE_MOVE) == 0;
}

void OnRead(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi) {
  Front& f = Of(req);
  auto* file = reinterpret_cast<OpenFile*>(fi->fh);
  {
    std::shared_lock share(f.lock);
    if (ReplyFromImage(req, *file, size, off)) return;
  }
  std::unique_lock hold(f.lock);
  f.buf.resize(size);
  const long n = file->Read(static_cast<uint64_t>(off), size, reinterpret_cast<uint8_t*>(f.buf.data()));
  if (n < 0) return (void)fuse_reply_err(req, static_cast<int>(-n));
  fuse_reply_buf(req, f.buf.data(), static_cast<size_t>(n));
}

void OnRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  delete reinterpret_cast<OpenFile*>(fi->fh);
  fuse_reply_err(req, 0);
}

}  // namespace

void AddFileOperations(fuse_lowlevel_ops* o) {
  o->open = OnOpen;
  o->read = OnRead;
  o->release = OnRelease;
}

}  // namespace quillon

// Compressed and archived images, read through libarchive: gzip, xz and
// bzip2 streams (one image each), and zip, 7z and tar archives (plain or
// compressed) that hold one image or several of which one is chosen.  The
// image is copied out into a host file as it is unpacked, a buffer at a
// time: it never lies in memory as a whole.
#ifndef QUILLON_PLATFORM_ARCHIVE_H_
#define QUILLON_PLATFORM_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archive_signature.h"
#include "platform/hostfs.h"
#include "platform/unpacked.h"

namespace quillon {

// Unpacks `src` into `out` (empty, positioned writes): the one regular file
// it holds, or the one named `member` (matched exactly, else without regard
// to case) when `member` is not empty.  No more than `max_bytes` are
// written: a larger file is refused (kTooLarge) as soon as it shows.
UnpackResult UnpackImage(HostFile& src, const std::string& member, HostFile& out, Unpacked* info,
                         uint64_t max_bytes);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_ARCHIVE_H_

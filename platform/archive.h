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
#include <vector>

#include "platform/hostfs.h"

namespace quillon {

// The bytes that must be read from the start of a file to tell (at least
// 262: the tar signature lies at offset 257).
constexpr size_t kArchiveSniffBytes = 512;

// Whether the first `n` bytes of a file are those of a gzip, xz or bzip2
// stream, or a zip, 7z or tar archive.
bool LooksLikeArchive(const uint8_t* head, size_t n);

enum class UnpackResult {
  kOk,
  kDamaged,      // libarchive could not read it (error says why)
  kNoImage,      // no regular file in the archive
  kSeveral,      // several files and none chosen (names lists them)
  kNoMember,     // the chosen member is not there (names lists the files)
  kWriteFailed,  // the output could not be written (error says why)
  kTooLarge,     // the file holds more bytes than the limit
};

struct Unpacked {
  std::string kind;                // "gzip", "xz", "bzip2", "zip", "7z", "tar", "tar.gz", ...
  std::vector<std::string> names;  // the regular files of an archive
  std::string error;
  uint32_t crc = 0;    // CRC-32 of the file copied out
  uint64_t bytes = 0;  // its size
};

// Unpacks `src` into `out` (empty, positioned writes): the one regular file
// it holds, or the one named `member` (matched exactly, else without regard
// to case) when `member` is not empty.  No more than `max_bytes` are
// written: a larger file is refused (kTooLarge) as soon as it shows.
UnpackResult UnpackImage(HostFile& src, const std::string& member, HostFile& out, Unpacked* info,
                         uint64_t max_bytes);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_ARCHIVE_H_

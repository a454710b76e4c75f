// Compressed and archived files told by their first bytes: what the
// program looks at before it hands a file to the unpacking helper
// (platform/archive.h), and without libarchive.
#ifndef QUILLON_PLATFORM_ARCHIVE_SIGNATURE_H_
#define QUILLON_PLATFORM_ARCHIVE_SIGNATURE_H_

#include <cstddef>
#include <cstdint>

namespace quillon {

// The bytes that must be read from the start of a file to tell (at least
// 262: the tar signature lies at offset 257).
constexpr size_t kArchiveSniffBytes = 512;

// Whether the first `n` bytes of a file are those of a gzip, xz or bzip2
// stream, or a zip, 7z or tar archive.
bool LooksLikeArchive(const uint8_t* head, size_t n);

// Its kind as the messages name it ("gzip", "xz", "bzip2", "zip", "7z",
// "tar"), or nullptr.
const char* SignatureKind(const uint8_t* head, size_t n);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_ARCHIVE_SIGNATURE_H_

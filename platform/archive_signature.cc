#include "platform/archive_signature.h"

#include <cstring>

namespace quillon {
namespace {

constexpr size_t kTarMagicOffset = 257;

struct Signature {
  size_t offset;
  const char* bytes;
  size_t length;
  const char* kind;
};

const Signature kSignatures[] = {
    {0, "\x1f\x8b", 2, "gzip"},
    {0, "\xfd" "7zXZ\0", 6, "xz"},
    {0, "BZh", 3, "bzip2"},
    {0, "PK\x03\x04", 4, "zip"},
    {0, "PK\x05\x06", 4, "zip"},  // without members
    {0, "7z\xbc\xaf\x27\x1c", 6, "7z"},
    {kTarMagicOffset, "ustar", 5, "tar"},  // POSIX and GNU
};

}  // namespace

const char* SignatureKind(const uint8_t* head, size_t n) {
  for (const Signature& s : kSignatures) {
    if (s.offset + s.length <= n && std::memcmp(head + s.offset, s.bytes, s.length) == 0) return s.kind;
  }
  return nullptr;
}

bool LooksLikeArchive(const uint8_t* head, size_t n) { return SignatureKind(head, n) != nullptr; }

}  // namespace quillon

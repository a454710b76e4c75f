// What unpacking a compressed or archived file gives (platform/archive.h),
// and the form in which the unpacking helper hands it to the program: the
// kind, the error and the names of the archive's files, each ended by a
// NUL.
#ifndef QUILLON_PLATFORM_UNPACKED_H_
#define QUILLON_PLATFORM_UNPACKED_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

enum class UnpackResult {
  kOk,
  kDamaged,      // libarchive could not read it (error says why)
  kNoImage,      // no regular file in the archive
  kSeveral,      // several files and none chosen (names lists them)
  kNoMember,     // the chosen member is not there (names lists the files)
  kWriteFailed,  // the output could not be written (error says why)
  kTooLarge,     // the file holds more bytes than the limit
  kNoHelper,     // the unpacking helper did not run (never its result)
  kInterrupted,  // the unpacking helper was stopped by an interrupt (never its result)
};

struct Unpacked {
  std::string kind;                // "gzip", "xz", "bzip2", "zip", "7z", "tar", "tar.gz", ...
  std::vector<std::string> names;  // the regular files of an archive
  std::string error;
  uint32_t crc = 0;    // CRC-32 of the file copied out
  uint64_t bytes = 0;  // its size
};

inline std::string EncodeUnpacked(const Unpacked& u) {
  std::string s;
  for (const std::string* part : {&u.kind, &u.error}) s.append(*part).push_back('\0');
  for (const std::string& n : u.names) s.append(n).push_back('\0');
  return s;
}

// False when `s` is not of that form.
inline bool DecodeUnpacked(const std::string& s, Unpacked* u) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < s.size();) {
    const size_t end = s.find('\0', at);
    if (end == std::string::npos) return false;
    parts.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  if (parts.size() < 2) return false;
  u->kind = parts[0];
  u->error = parts[1];
  u->names.assign(parts.begin() + 2, parts.end());
  return true;
}

}  // namespace quillon

#endif  // QUILLON_PLATFORM_UNPACKED_H_

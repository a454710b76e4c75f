// What tells whether a host file has changed since it was last looked at
// (its identity, size and modification time), and the epoch seconds of a
// local date and time: what a mounted image's reader needs from the host.
#ifndef QUILLON_PLATFORM_FILE_STAMP_H_
#define QUILLON_PLATFORM_FILE_STAMP_H_

#include <cstdint>
#include <string>

#include "platform/calendar.h"

namespace quillon {

struct FileStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = -1;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); false when it cannot be
// looked at.
bool StampOf(const std::string& path, FileStamp* out);

// Seconds since the epoch of local time t (daylight saving time as it was
// on that day); false for a time that does not exist.
bool EpochSeconds(const LocalTime& t, int64_t* out);

// Keeps the local time zone as it is now for the rest of the run.  Without
// TZ in the environment the C library looks at /etc/localtime again at
// every conversion (a stat each time, for each file header a mount shows);
// naming that same file in TZ makes it read it once.  A TZ already set is
// left alone.
void KeepLocalZone();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_FILE_STAMP_H_

// libdsk's side of the diskette captures (device/sector_image.h): reading
// every sector of a capture into a plain file, and writing such a file's
// sectors into a capture.  Both run in the helper program
// (device/helper_main.cc), never in the program itself.
#ifndef QUILLON_DEVICE_DSK_CAPTURE_H_
#define QUILLON_DEVICE_DSK_CAPTURE_H_

#include <string>
#include <vector>

#include "device/sector_image.h"
#include "platform/hostfs.h"

namespace quillon {

// Reads the capture at `path` in `format`: its geometry (from the sector
// IDs of its tracks), and every sector into `out` at its place in physical
// order; `missing` gets true for each sector libdsk could not read.
bool DskReadCapture(const std::string& path, CaptureFormat format, HostFile& out, CaptureGeometry* g,
                    std::vector<bool>* missing, std::string* error);

// Writes the sectors of `sectors` that are `changed` into the ImageDisk
// capture at `path` (in place: libdsk rewrites the file); the others keep
// their records as they are, marks and all.
bool DskWriteCapture(const std::string& path, const CaptureGeometry& g, const std::vector<bool>& changed,
                     HostFile& sectors, std::string* error);

}  // namespace quillon

#endif  // QUILLON_DEVICE_DSK_CAPTURE_H_

// The structure of a diskette capture checked before libdsk reads it, so
// that a damaged file is refused with a message that says what is wrong
// (libdsk only says that it rejects the file, or reads on into garbage).
//  - ImageDisk: the comment ends (0x1A); every track header has a known
//    mode, head, sector count and size code; every sector record a known
//    type; no track ends before the file does.
//  - Teledisk: the 12-byte header has its signature and the CRC over its
//    first ten bytes (the rest, perhaps compressed, is libdsk's).
#ifndef QUILLON_DEVICE_CAPTURE_CHECK_H_
#define QUILLON_DEVICE_CAPTURE_CHECK_H_

#include <string>

#include "device/sector_image.h"
#include "platform/hostfs.h"

namespace quillon {

// True when `f`, a capture in `format`, is sound as far as the checks
// above go; otherwise false and what is wrong in `what`.
bool CheckCapture(HostFile& f, CaptureFormat format, std::string* what);

}  // namespace quillon

#endif  // QUILLON_DEVICE_CAPTURE_CHECK_H_

// Program-wide state that the command routines share.
#ifndef QUILLON_COMMANDS_STATE_H_
#define QUILLON_COMMANDS_STATE_H_

#include <cstdint>

namespace quillon {

// Work buffer: report lines and, in text mode, each record.
constexpr int kBufferSize = 1024;
extern uint8_t buffer[kBufferSize];
// Carriage return and line feed, written after every record of a text copy.
extern const uint8_t crlf[2];

// Mounts the volume for a command.  On failure prints "RSX diskette access
// error" and the code's message, and returns the code; else 0.
int MountOrReport(int dev, int dtype);

// The drive letter of listing headings and file lines: a blank for the image
// file, which has no drive.
char HeadingLetter(int dev, int dtype);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_STATE_H_

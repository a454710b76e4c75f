// Program-wide state that the command routines share.
#ifndef QUILLON_COMMANDS_STATE_H_
#define QUILLON_COMMANDS_STATE_H_

#include <cstddef>
#include <cstdint>

namespace quillon {

// Work buffer: the report line of the file a command is at.
constexpr int kBufferSize = 1024;
extern uint8_t buffer[kBufferSize];

// The longest host path a command builds (C's directory and file name).  The
// command language holds it to its 80-character buffer (79 characters); the
// shell started with options takes any path Linux takes (kHostPathMax).
void SetHostPathMax(size_t n);
size_t HostPathMax();

// Mounts the volume for a command.  On failure prints "RSX diskette access
// error" and the code's message, and returns the code; else 0.
int MountOrReport(int dev, int dtype);
// After a successful mount, for the commands that write files (R, U, E):
// 0 when the volume may be written; otherwise the code that refuses it,
// reported through RSXERROR.  Nothing is written to a refused volume.
int WritableOrReport();

// With options, text copies end their lines with CR LF (--crlf) rather
// than LF.  Without options every text copy ends them with CR LF.
void SetTextCrLf(bool on);

// When failures are kept apart (the shell started with options), a
// command that found nothing says so: D names a directory that does not
// exist, the others the specification that matched no file.  Without them
// nothing is printed and the volume is not read again.
void ReportNoDirectory(const char* fspec);
void ReportNoFile(const char* fspec);

// The drive letter of listing headings and file lines: a blank for the image
// file, which has no drive.
char HeadingLetter(int dev, int dtype);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_STATE_H_

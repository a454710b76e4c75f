// The command-line parser: turns one command line into a command code, a
// drive, the RSX-side and host-side texts and status bits.  It only splits
// and upper-cases; it opens nothing and interprets no file specification.
#ifndef QUILLON_SHELL_PARSE_H_
#define QUILLON_SHELL_PARSE_H_

#include <cstddef>

namespace quillon {

// Status bits.
constexpr int kStatDrive = 1;   // the line names a drive
constexpr int kStatBinary = 2;  // the /B switch (C and R only)
constexpr int kStatDevice = 4;  // the output goes to a character device
constexpr int kStatTree = 8;    // the /S switch (C and R only): whole directories

// Command codes.
constexpr int kCmdEmpty = 0;
constexpr int kCmdDefault = 1;  // x:, x:[dir] or [dir]
constexpr int kCmdHelp = 2;
constexpr int kCmdDir = 3;
constexpr int kCmdCopy = 4;  // C, C/B and T
constexpr int kCmdRx50 = 5;
constexpr int kCmdSsdd = 6;
constexpr int kCmdDsdd = 7;
constexpr int kCmdFree = 8;
constexpr int kCmdErase = 9;
constexpr int kCmdVirtual = 10;
constexpr int kCmdUfd = 11;
constexpr int kCmdRestore = 12;
constexpr int kCmdDosDir = 13;
constexpr int kCmdSaveImage = 14;     // C/D
constexpr int kCmdRestoreImage = 15;  // R/D
constexpr int kCmdInit = 16;
constexpr int kCmdStatus = 17;
constexpr int kCmdDshd = 18;
constexpr int kCmdReserved = 20;  // M
constexpr int kCmdInvalid = -11;

// Parses `cmd`.  `from` (room for from_size >= 1 characters with the terminator)
// receives the RSX-side text, `to` (to_size >= 1) the host-side text; both are
// always terminated.  *dev and *stat are set to 0 on entry.  Returns the
// command code, or -11 when the line does not follow the grammar or a text
// would not fit its buffer; the outputs then hold what was copied before the
// fault.  An empty line prints the start-up lines (RSX_PARSS).
//
// The texts are upper-cased.  `from_typed` and `to_typed`, when not null,
// receive the same texts with the letters as they were typed (buffers of
// from_size and to_size characters): host files are looked up by that
// spelling first, while what is printed stays upper case.  Only letters
// differ between a text and its typed twin.
int RSX_PARSE(const char* cmd, int* dev, char* from, size_t from_size, char* to,
              size_t to_size, int* stat, char* from_typed = nullptr,
              char* to_typed = nullptr);

// Prints the six start-up lines; returns 1.  The arguments are not used.
int RSX_PARSS(const char* cmd, char* from, char* to);

}  // namespace quillon

#endif  // QUILLON_SHELL_PARSE_H_

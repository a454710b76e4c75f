// Result codes.  Every operation below the command routines returns one of
// these (0 for success), or a positive BIOS diskette status (1..255) from a
// block transfer.  Callers pass a non-zero result up unchanged; only RSXERROR
// (commands/messages.h) turns a code into text.
#ifndef QUILLON_DEVICE_CODES_H_
#define QUILLON_DEVICE_CODES_H_

namespace quillon {

constexpr int kOk = 0;
constexpr int kInvalidLbn = -1;
constexpr int kInvalidDrive = -2;
constexpr int kBadDiskStructure = -3;
constexpr int kBadHeaderStructure = -4;
constexpr int kInvalidVbn = -5;
constexpr int kEndOfFile = -6;
constexpr int kRecordTooLong = -7;
constexpr int kBadSpec = -8;
constexpr int kNoMemory = -9;
constexpr int kNotOpened = -10;
constexpr int kBadCommand = -11;
constexpr int kBadFileStructure = -12;
constexpr int kIndexFull = -13;
constexpr int kDeviceFull = -14;
constexpr int kHeaderFull = -15;
constexpr int kHeaderNotFree = -16;
constexpr int kBadHeaderNumber = -17;
// -18 is left unassigned (RSXERROR prints it as a number).
constexpr int kVersionLimit = -19;  // a new version would be above 32767
// Writes this program does not make (the volume is only read):
constexpr int kVolumeTooLarge = -20;     // storage bitmap of more than one block
constexpr int kClusteredVolume = -21;    // cluster factor other than 1
constexpr int kExtensionHeaders = -22;   // the file's map continues in extension headers
// A relative or indexed file, which holds no text.
constexpr int kNotSequential = -23;

}  // namespace quillon

#endif  // QUILLON_DEVICE_CODES_H_

#include "commands/messages.h"

#include "device/codes.h"
#include "platform/console.h"

namespace quillon {
namespace {

const char* const kHintNotRsx = "May be not RSX disk \n";
const char* const kHintBinary = "May be binary file \n";
const char* const kHintDriver = "May be driver VELMOR.COM was not loaded \n";
const char* const kHintNotReady = "May be device is not ready \n";

// The codes must stay distinct: the search stops at the first match, so a second row with the same
// code would never be shown.
struct ErrorText {
  int code;
  const char* message;
  const char* hint;  // nullptr: none
};

// Negative codes are the program's own; positive ones are BIOS diskette
// status bytes passed up from the block device.
const ErrorText kErrors[] = {
    {kInvalidLbn, "Invalid LBN \n", kHintNotRsx},
    {kInvalidDrive, "Invalid drive \n", nullptr},
    {kBadDiskStructure, "Invalid disk structure \n", kHintNotRsx},
    {kBadHeaderStructure, "Invalid file header structure \n", kHintNotRsx},
    {kInvalidVbn, "Invalid VBN \n", kHintNotRsx},
    {kEndOfFile, "End of file \n", nullptr},
    {kRecordTooLong, "Record is too long \n", nullptr},
    {kBadSpec, "Bad RSX directory/file specification \n", nullptr},
    {kNoMemory, "Not enought memory \n", nullptr},
    {kNotOpened, "File not opened \n", nullptr},
    {kBadCommand, "Bad command \n", nullptr},
    {kBadFileStructure, "Bad file structure \n", kHintBinary},
    {kIndexFull, "Index file full \n", nullptr},
    {kDeviceFull, "Device full \n", nullptr},
    {kHeaderFull, "File header full \n", nullptr},
    {kHeaderNotFree, "File header is not free \n", nullptr},
    {kBadHeaderNumber, "Bad file header number \n", nullptr},
    {kVersionLimit, "Version number is too large \n", nullptr},
    {kVolumeTooLarge, "Volume too large to write \n", nullptr},
    {kClusteredVolume, "Volume cluster factor not 1, cannot write \n", nullptr},
    {kExtensionHeaders, "File has extension headers, cannot write \n", nullptr},
    {kNotSequential, "Not a sequential file \n", nullptr},
    {4, "Sector ID bad or not found \n", kHintDriver},
    {5, "Reset failed \n", kHintNotReady},
    {64, "Requested track not found \n", kHintDriver},
    {128, "Time out \n", kHintNotReady},
};

}  // namespace

const char* const msg1 = "RSX diskette access error \n";
const char* const msg2 = "File %s opening error\n";
const char* const msg3 = "Output file %s already exists, overwrite ? Y/N/A/E/? [N] ";
const char* const msg4 = "Y - overwrite, N - not ovewrite, E - exit \n";
const char* const msg5 = "A - overwrite this and all next files\n";
const char* const msg6 = "Output error\n";
const char* const msg11 = "Invalid command, enter QUILLON H for help\n";
const char* const msg12 = "File %s length is not a multiple of 512 \n";
const char* const msg13 = "Directory %s already exists \n";
const char* const msg14 = "Directory %s does not exist \n";
const char* const msg16 = "Input error \n";
const char* const msg17 = "Invalid file %s length: blocks > 1044480 \n";
const char* const msgrd2 = "Input file %s opening error\n";
const char* const msgrd3 = "Data on RSX device will be lost, continue Y/N [N] ";
const char* const msgrd6 = "Read error\n";
const char* const msgi = "Data on RSX device will be lost, continue Y/N [N] ";
const char* const msgnf = "File %s not found \n";
const char* const msgro = "File %s connected read-only \n";
const char* const msgtl = "Argument too long: %.40s...\n";
const char* const msgnc = "File %s not copied \n";
const char* const msgns = "File %s is not a sequential file \n";
const char* const msgll = "File %s has a line longer than 32767 characters \n";

// Success prints nothing, so callers may pass a result on untested, as RSXINID does with that of
// WriteEmptyVolume.
void RSXERROR(int n) {
  if (n == kOk) return;
  for (const ErrorText& e : kErrors) {
    if (e.code != n) continue;
    ConFail(e.message);
    if (e.hint != nullptr) ConFail(e.hint);
    return;
  }
  // A code without a row still shows its number: 3 prints "Error 3."
  ConFailf("Error %d.\n", n);
}

}  // namespace quillon

/*
 * Prints the fixed help text on the console, one table entry after another. The table is constant
 * and its length is checked at build time, so a call only writes the entries in order; it keeps no
 * state and needs no earlier call. The shell's dispatch table leads here for kCmdHelp, so H gives
 * the same text at the prompt and as a program argument.
 */
#include "shell/help.h"

#include "platform/console.h"

namespace quillon {
namespace {

// Written as they are, not through a format: line 19 holds a percent sign.
const char* const kHelp[] = {
    "      === QUILLON - RSX-11M to MS DOS File Copy Utility v.1.0 ===\n",
    " \n",
    "x:      - Change the default drive with RSX diskette to x: (A,B,..)\n",
    "x:[dir] - Change the default drive with RSX diskette to x: (A,B,..)\n",
    "--------  and set the default RSX directory to [dir] \n",
    "          Implicit default drive is A:, directory is [0,0] \n",
    " \n",
    "C/B RSXfiles DOSpath  - Copy files from RSX diskette\n",
    "--------  defined by <RSXfiles> to MS DOS disk to path <DOSpath> \n",
    "          If drive or/and directory is ommitted, default values \n",
    "          of drive or/and directory will be used\n",
    "          If <DOSpath> is ommitted the files will be copied into \n",
    "          current MS DOS directory \n",
    "          /B - optional switch - copy in binary mode (by blocks)\n",
    "               otherwise - copy in text mode (by lines)\n",
    "          Examples:  C A:[2,2]*.txt prn, c/b b:[*] c:\\mydir\n",
    "           <RSXfiles> - specification of RSX files in format\n",
    "           x:[ggg,mmm]filename.typ;ver or [dirname]filename.typ;ver\n",
    "           Any field may be ommitted or may contain wildcards *,%,?\n",
    "T RSXfiles - Type files from RSX diskette to display \n",
    "R/B DOSfiles RSXdir - Restore (copy) files from MS DOS disk\n",
    "--------  defined by <DOSfiles> to RSX diskette into RSXdir \n",
    "          /B - optional switch - copy in binary mode (by blocks)\n",
    "               otherwise - copy in text mode (by lines)\n",
    " \n",
    "D RSXfiles DOSfile  - List the directory of RSX diskette\n",
    "--------  defined by <RSXfiles> into file <DOSfile> \n",
    "          If <DOSfile> is ommitted directory will be listed to CON\n",
    "          Examples  d A:[2,2] prn, d b:[*] rsxdir.tmp, d\n",
    "F       - List free space on RSX diskette \n",
    "L DOSfiles -List the directory of MS DOS disk defined by <DOSfiles>\n",
    " \n",
    "E RSXfiles - Erase (delete) files from RSX diskette \n",
    " \n",
    "C/D DOSfile - Copy entire RSX diskette to MS DOS file \n",
    "R/D DOSfile - Restore entire RSX diskette from MS DOS file \n",
    "V DOSfile - Connect to MS DOS file as to virtual RSX diskette \n",
    " \n",
    "U RSXdir - Create the directory RSXdir on RSX diskette \n",
    "I mxf     - Initialize RSX diskette , mxf - number of file headers \n",
    " \n",
    "X         - Set diskette type: SSDD  800. blocks RX-50 \n",
    "S         - Set diskette type: SSDD  800. blocks \n",
    "Y         - Set diskette type: DSDD 1600. blocks \n",
    "Z         - Set diskette type: DSHD 2400. blocks \n",
    " \n",
    "?         - Show status of RSX diskette \n",
    "H         - Type help information \n",
};
// The array's size divided by that of one pointer is the number of entries, however long their
// texts are. This catches a dropped comma: neighbouring string literals join into one, so 48
// entries would become 47 and the build would stop.
static_assert(sizeof kHelp / sizeof kHelp[0] == 48, "the help screen has 48 lines");

}  // namespace

void RSX_HELP() {
  // Each entry carries its own line feed, so nothing is added between writes. Taken as a format,
  // the "*,%,?" in the table would have its "%," read as a conversion with no argument behind it.
  for (const char* line : kHelp) ConWrite(line);
}

}  // namespace quillon

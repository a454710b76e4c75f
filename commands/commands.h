// The command routines.  Each prints its own results and failures.
#ifndef QUILLON_COMMANDS_COMMANDS_H_
#define QUILLON_COMMANDS_COMMANDS_H_

namespace quillon {

// D: directory listing to the console (to empty) or a host file or device.
void RSX_DIR(int dev, int dtype, const char* fspec, const char* to);
// C, C/B, T: copy out (disk 1: one host file per RSX file into the directory
// `to`, each dated as its RSX file; disk 0: onto the device `to`).
void RSX_COPY(int dev, int dtype, const char* fspec, const char* to, int bin, int disk);
// F: free-space report.
void RSX_FREE(int dev, int dtype);
int nbits(int x);
// E (qry 1) and the clean-up of a failed restore (qry 0).
void RSX_DEL(int dev, int dtype, const char* fspec, int qry);
// U: create a directory.
void RSX_UFD(int dev, int dtype, const char* dspec);
// R, R/B: restore host files into an RSX directory.
void DOS_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin);
// L: host directory listing.
void DOS_DIR(const char* p);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_COMMANDS_H_

// The command routines.  Each prints its own results and failures.
//
// Host names arrive upper-cased, as the parser delivers them, and that is
// how they are printed.  Where a routine takes a host name, an optional
// `typed` text beside it holds the same name with the letters as the user
// typed them (null: the upper-case text itself); host files are looked up by
// that spelling.
#ifndef QUILLON_COMMANDS_COMMANDS_H_
#define QUILLON_COMMANDS_COMMANDS_H_

namespace quillon {

// D: directory listing to the console (to empty) or a host file or device.
void RSX_DIR(int dev, int dtype, const char* fspec, const char* to,
             const char* to_typed = nullptr);
// C, C/B, T: copy out (disk 1: one host file per RSX file into the directory
// `to`, each dated as its RSX file; disk 0: onto the device `to`).  Host
// files are opened by `to_typed`, the same text as typed, when it is given.
void RSX_COPY(int dev, int dtype, const char* fspec, const char* to, int bin, int disk,
              const char* to_typed = nullptr);
// F: free-space report.
void RSX_FREE(int dev, int dtype);
int nbits(int x);
// E (qry 1) and the clean-up of a failed restore (qry 0).
void RSX_DEL(int dev, int dtype, const char* fspec, int qry);
// U: create a directory.
void RSX_UFD(int dev, int dtype, const char* dspec);
// R, R/B: restore host files into an RSX directory.
void DOS_RESTORE(int dev, int dtype, const char* dspec, const char* p, int bin,
                 const char* p_typed = nullptr);
// L: host directory listing.
void DOS_DIR(const char* p, const char* p_typed = nullptr);
// C/D: copies the volume into host file p.
void DC_RSXDOS(int dev, int dtype, const char* p, const char* p_typed = nullptr);
// R/D: copies host file p onto the volume.
void DC_DOSRSX(int dev, int dtype, const char* p, const char* p_typed = nullptr);
// I: initialises the volume with the number of headers in `mxf` (decimal
// digits; empty for the default), after asking.
void RSXINID(int dev, int dtype, const char* mxf);

}  // namespace quillon

#endif  // QUILLON_COMMANDS_COMMANDS_H_

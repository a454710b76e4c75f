// RSX file specifications and wildcard matching.
#ifndef QUILLON_FILES_FSPEC_H_
#define QUILLON_FILES_FSPEC_H_

namespace quillon {

// Splits fspec into dir, name, type, vers (each at most 15 characters + NUL;
// the caller provides 16 bytes each).  0 or -8.
int RSX_FSPEC(const char* fspec, char* dir, char* name, char* type,
              char* vers, int* wdir, int* wfile);
// 1 when name matches patn ("*", "%", "?"; letters compared without case).
int RSX_TWCD(const char* name, const char* patn);

}  // namespace quillon

#endif  // QUILLON_FILES_FSPEC_H_

// Arbitrary command lines through the parser, and arbitrary texts through
// the RSX file-specification parser and the wildcard matcher.
#include <cstdint>
#include <cstring>
#include <string>

#include "files/fspec.h"
#include "fuzz/fuzz_support.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SinkConsole con('N');
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string cstr = text.substr(0, text.find('\0'));

  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  RSX_FSPEC(cstr.c_str(), dir, name, type, vers, &wdir, &wfile);

  // The wildcard matcher with the first half as pattern, the rest as name.
  std::string patn = cstr.substr(0, cstr.size() / 2), nm = cstr.substr(cstr.size() / 2);
  RSX_TWCD(nm.c_str(), patn.c_str());
  return 0;
}

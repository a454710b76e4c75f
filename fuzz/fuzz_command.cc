// Arbitrary command lines through the parser, and what it delivers (or the
// raw text) through the RSX file-specification parser and the wildcard
// matcher; the raw text as a host name, a folder name and a manifest line.
#include <cstdint>
#include <cstring>
#include <string>

#include "commands/manifest.h"
#include "commands/tree_names.h"
#include "files/fspec.h"
#include "fuzz/fuzz_support.h"
#include "shell/parse.h"

using namespace quillon;

namespace {

void Spec(const char* text) {
  char dir[16], name[16], type[16], vers[16];
  int wdir = 0, wfile = 0;
  RSX_FSPEC(text, dir, name, type, vers, &wdir, &wfile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SinkConsole con('N');
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string line = text.substr(0, text.find('\0'));

  // The shell's buffers: 80 characters, `from` behind a default directory.
  if (line.size() <= 79) {
    char from[80] = "[0,0]";
    char to[80];
    int dev = 0, stat = 0;
    const size_t dir_len = std::strlen(from);
    RSX_PARSE(line.c_str(), &dev, from + dir_len, sizeof from - dir_len, to, sizeof to, &stat);
    Spec(from);
    Spec(from + dir_len);
  }
  Spec(line.c_str());

  std::string patn = line.substr(0, line.size() / 2), nm = line.substr(line.size() / 2);
  RSX_TWCD(nm.c_str(), patn.c_str());
  RsxName rsx;
  ParseHostName(text, &rsx);
  TreeDirectory folder;
  ParseFolderName(text, &folder);
  ManifestEntry entry;
  if (ParseEntry(line, &entry).empty()) FormatEntry(entry);
  return 0;
}

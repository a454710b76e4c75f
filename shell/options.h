// The Linux command line around the command language.  Options are seen
// only when the first argument begins with "-" (no command does); they come
// before the command, whose words follow as the command language has them.
#ifndef QUILLON_SHELL_OPTIONS_H_
#define QUILLON_SHELL_OPTIONS_H_

#include <string>
#include <vector>

namespace quillon {

constexpr int kExitUsage = 2;  // an unknown option or a missing value

struct Options {
  bool has_image = false;
  std::string image;      // -i, --image: as typed, never upper-cased
  int answer = 0;         // -y, --yes: 'Y'; -n, --no: 'N'; 0 asks
  bool read_only = false; // -r, --read-only
  bool help = false;      // -h, --help
  bool version = false;   // --version
  // --mount DIR: the image as a file system under DIR (read-only).
  bool has_mount = false;
  std::string mount_dir;
  bool background = false;    // --background: the mount detaches
  bool text_view = false;     // --text: text files as host text
  bool highest_only = false;  // --highest-only: no NAME.TYP;N names
  bool crlf = false;      // --crlf: text copies end their lines with CR LF
  std::vector<std::string> command;  // the words of the command, if any
};

// Reads the options of argv[1..argc-1].  True on success; false with the
// text to print on standard error in *error.  -h and --version end the
// reading where they stand.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error);

// The text of --help and of --version.
const char* UsageText();
const char* VersionText();

}  // namespace quillon

#endif  // QUILLON_SHELL_OPTIONS_H_

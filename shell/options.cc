#include "shell/options.h"

#include <cstring>

namespace quillon {
namespace {

const char kTryHelp[] = "Try 'quillon --help' for more information.\n";

std::string UsageError(const std::string& what) { return "quillon: " + what + "\n" + kTryHelp; }

// One option with its value, if it takes one.  -y and -n contradict each
// other, and one run connects one image: a second of either is an error, not
// a silent choice.
bool Take(char letter, const std::string& shown, const char* value, Options* o,
          std::string* error) {
  switch (letter) {
    case 'i':
      if (o->has_image) {
        *error = UsageError("only one image may be given");
        return false;
      }
      o->has_image = true;
      o->image = value;
      return true;
    case 'y':
    case 'n': {
      const int key = letter == 'y' ? 'Y' : 'N';
      if (o->answer != 0 && o->answer != key) {
        *error = UsageError("options -y and -n exclude each other");
        return false;
      }
      o->answer = key;
      return true;
    }
    case 'r': o->read_only = true; return true;
    case 'h': o->help = true; return true;
    case 'V': o->version = true; return true;
    default:
      *error = UsageError("unknown option '" + shown + "'");
      return false;
  }
}

struct LongOption {
  const char* name;
  char letter;
};

const LongOption kLong[] = {
    {"image", 'i'}, {"yes", 'y'}, {"no", 'n'}, {"read-only", 'r'}, {"help", 'h'}, {"version", 'V'},
};

}  // namespace

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] != '-') break;  // the command begins
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      char letter = 0;
      for (const LongOption& l : kLong) {
        if (name == l.name) letter = l.letter;
      }
      const std::string shown = "--" + name;
      if (letter == 0) return Take(0, arg.substr(0, eq), nullptr, o, error);
      const char* value = nullptr;
      if (letter == 'i') {
        if (eq != std::string::npos) {
          value = argv[i] + eq + 1;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          *error = UsageError("option '" + shown + "' needs a file name");
          return false;
        }
      } else if (eq != std::string::npos) {
        *error = UsageError("option '" + shown + "' takes no value");
        return false;
      }
      if (!Take(letter, shown, value, o, error)) return false;
      if (o->help || o->version) return true;
      continue;
    }
    // A cluster of short options; -i takes the rest of it or the next word.
    if (arg.size() == 1) return Take(0, arg, nullptr, o, error);
    for (size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      const std::string shown = std::string("-") + letter;
      if (letter == 'V') return Take(0, shown, nullptr, o, error);  // --version only
      const char* value = nullptr;
      if (letter == 'i') {
        if (k + 1 < arg.size()) {
          value = argv[i] + k + 1;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          *error = UsageError("option '-i' needs a file name");
          return false;
        }
      }
      if (!Take(letter, shown, value, o, error)) return false;
      if (o->help) return true;
      if (letter == 'i') break;
    }
  }
  for (; i < argc; ++i) o->command.push_back(argv[i]);
  return true;
}

const char* UsageText() {
  return "Usage: quillon [OPTION]... [COMMAND [OPERAND]...]\n"
         "Lists, copies and changes the files of RSX-11M Files-11 volumes: image files\n"
         "and diskettes.\n"
         "\n"
         "  -i, --image FILE  connect the image file FILE, as V does, before the command;\n"
         "                    gzip, xz, bzip2, zip, 7z and tar files are read unpacked\n"
         "                    (ARCHIVE:MEMBER chooses one image of several), ImageDisk\n"
         "                    and Teledisk captures through the diskette's sector order\n"
         "  -y, --yes         answer yes to every question (overwrite, delete, initialise)\n"
         "  -n, --no          answer no to every question\n"
         "  -r, --read-only   open image files read-only: nothing can change them\n"
         "  -h, --help        print this text\n"
         "      --version     print the version\n"
         "\n"
         "With a COMMAND, runs it once. Without one, reads commands from the terminal,\n"
         "or from standard input as a script, one a line. Failures are reported on\n"
         "standard error. Exit status: 0 when every command did its work, 1 when one\n"
         "failed or found nothing to work on, 2 for a wrong option, 3 for a line that\n"
         "is not a command.\n"
         "\n"
         "Examples:\n"
         "  quillon -i rsx.dsk D '[*,*]'               list every directory of rsx.dsk\n"
         "  quillon -i rsx.dsk -y E '[2,2]*.TMP;*'     delete files without asking\n"
         "  quillon -i rsx.dsk -n C/B '[1,2]*.*' out/  copy files, never overwriting one\n"
         "  quillon -r -i rsx.dsk C/D /dev/stdout      the whole volume on standard output\n"
         "  quillon -i rsx.dsk < script.txt            run the commands of a script\n"
         "  quillon --version                          the version of this program\n"
         "\n"
         "The commands are those of the QUILLON> prompt: 'quillon H' lists them.\n";
}

const char* VersionText() { return "quillon 1.0\n"; }

}  // namespace quillon

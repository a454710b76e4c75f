#include "shell/options.h"

#include <cstring>

namespace quillon {
namespace {

// Letters of options that have only a long spelling: no short option
// reaches them.
constexpr char kMount = 1, kBackground = 2, kText = 3, kHighest = 4;

bool TakesValue(char letter) { return letter == 'i' || letter == kMount; }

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
    case kMount:
      if (o->has_mount) {
        *error = UsageError("only one mount folder may be given");
        return false;
      }
      o->has_mount = true;
      o->mount_dir = value;
      return true;
    case kBackground: o->background = true; return true;
    case kText: o->text_view = true; return true;
    case kHighest: o->highest_only = true; return true;
    case 'h': o->help = true; return true;
    case 'V': o->version = true; return true;
    case 'c': o->crlf = true; return true;
    default:
      *error = UsageError("unknown option '" + shown + "'");
      return false;
  }
}

// The letter is the key Take knows, so both spellings share one set of rules.
struct LongOption {
  const char* name;
  char letter;
};

const LongOption kLong[] = {
    {"image", 'i'}, {"yes", 'y'},     {"no", 'n'},         {"read-only", 'r'},
    {"help", 'h'},  {"version", 'V'}, {"crlf", 'c'},       {"mount", kMount},
    {"background", kBackground},      {"text", kText},     {"highest-only", kHighest},
};

// The mount's options go with --mount, which takes no command.
bool CheckMount(const Options& o, std::string* error) {
  if (!o.has_mount) {
    if (o.background || o.text_view || o.highest_only) {
      *error = UsageError("options --background, --text and --highest-only go with --mount");
      return false;
    }
    return true;
  }
  if (!o.has_image) *error = UsageError("--mount needs an image (-i FILE)");
  else if (!o.command.empty()) *error = UsageError("--mount takes no command");
  else if (o.mount_dir.empty()) *error = UsageError("--mount needs a folder");
  return error->empty();
}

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
      if (TakesValue(letter)) {
        if (eq != std::string::npos) {
          value = argv[i] + eq + 1;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          *error = UsageError("option '" + shown + "' needs a " +
                              (letter == 'i' ? "file name" : "folder"));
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
      // --version, --crlf and the mount's options have no short spelling.
      if (letter == 'V' || letter == 'c' || static_cast<unsigned char>(letter) < ' ')
        return Take(0, shown, nullptr, o, error);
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
  return CheckMount(*o, error);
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
         "      --mount DIR   show the image read-only as a file system under DIR until\n"
         "                    it is unmounted (fusermount3 -u DIR, or Ctrl-C)\n"
         "      --background  with --mount: detach once mounted\n"
         "      --text        with --mount: text files as host text, LF line ends\n"
         "      --highest-only\n"
         "                    with --mount: only NAME.TYP, no NAME.TYP;N\n"
         "      --crlf        end the lines of text copies with CR LF, not LF\n"
         "  -h, --help        print this text\n"
         "      --version     print the version\n"
         "\n"
         "With a COMMAND, runs it once. Without one, reads commands from the terminal,\n"
         "or from standard input as a script, one a line. Failures and questions go to\n"
         "standard error; a script's failures name their line. At a terminal the lines\n"
         "typed are kept in $XDG_STATE_HOME/quillon/history (~/.local/state/quillon/\n"
         "history), or in $QUILLON_HISTORY; an empty QUILLON_HISTORY keeps none.\n"
         "Exit status: 0 when every command did its work, 1 when one failed or found\n"
         "nothing to work on, 2 for a wrong option, 3 for a line that is not a command.\n"
         "\n"
         "Examples:\n"
         "  quillon -i rsx.dsk D '[*]'                 list every directory of rsx.dsk\n"
         "  quillon -i rsx.dsk -y E '[2,2]*.TMP;*'     delete files without asking\n"
         "  quillon -i rsx.dsk -n C/B '[1,2]*.*' out/  copy files, never overwriting one\n"
         "  quillon -r -i rsx.dsk C/D /dev/stdout      the whole volume on standard output\n"
         "  quillon -y -i rsx.dsk C/B/S '[*]*.*;*' T/  every file into a tree, R/B/S T/ back\n"
         "  quillon -i rsx.dsk < script.txt            run the commands of a script\n"
         "  quillon -i rsx.dsk --mount /mnt/rsx        every file under /mnt/rsx\n"
         "  quillon --version                          the version of this program\n"
         "\n"
         "The commands are those of the QUILLON> prompt: 'quillon H' lists them.\n";
}

const char* VersionText() { return "quillon 1.0\n"; }

}  // namespace quillon

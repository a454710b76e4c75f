#include "shell/parse.h"

#include <cstring>

#include "platform/console.h"

namespace quillon {
namespace {

// Device names: a host-side text equal to one of these names a character
// device, not a file.  Compared exactly with the upper-cased text.
const char* const nonf[] = {"CON", "PRN", "LPT1", "LPT2", "NUL"};
const char* const nonfs[] = {"CON:", "PRN:", "LPT1:", "LPT2:", "NUL:"};

// Only ASCII letters change case, as in the C locale of the original
// platform; every other byte is copied as it is.
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One output buffer, with an optional twin that receives the characters as
// typed.  A character that would leave no room for the terminator is
// refused, and the line with it.
class Out {
 public:
  Out(char* buf, size_t size, char* typed) : buf_(buf), typed_(typed), size_(size) {}
  // Puts a character: upper-cased, and as given in the twin.
  bool Put(char c) {
    if (len_ + 1 >= size_) return false;
    if (typed_ != nullptr) typed_[len_] = c;
    buf_[len_++] = Up(c);
    return true;
  }
  void Terminate() {
    buf_[len_] = '\0';
    if (typed_ != nullptr) typed_[len_] = '\0';
  }
  size_t len() const { return len_; }
  char last() const { return len_ ? buf_[len_ - 1] : '\0'; }
  bool Holds(char c) const { return std::memchr(buf_, c, len_) != nullptr; }
  bool Equals(const char* s) const { return std::strlen(s) == len_ && std::memcmp(buf_, s, len_) == 0; }

 private:
  char* buf_;
  char* typed_;
  size_t size_;
  size_t len_ = 0;
};

class Parser {
 public:
  Parser(const char* cmd, int* dev, char* from, size_t from_size, char* to, size_t to_size,
         int* stat, char* from_typed, char* to_typed)
      : s_(cmd), dev_(dev), stat_(stat), from_(from, from_size, from_typed),
        to_(to, to_size, to_typed) {
    *dev_ = 0;
    *stat_ = 0;
    from_.Terminate();
    to_.Terminate();
  }

  int Run() {
    SkipBlanks();
    if (AtEnd()) {
      RSX_PARSS(nullptr, nullptr, nullptr);
      result_ = kCmdEmpty;
      return Stop();
    }
    if (*s_ == '?') {
      ++s_;
      result_ = kCmdStatus;
      return Finish();
    }
    if (*s_ == '[' || s_[1] == ':') {
      if (!TakeDrive()) return Fail();
      result_ = kCmdDefault;
      if (*s_ == '[' && !CopyDirectory()) return Fail();
      return Finish();
    }
    switch (Up(*s_)) {
      case 'H': result_ = kCmdHelp; return Stop();
      case 'X': return Letter(kCmdRx50);
      case 'S': return Letter(kCmdSsdd);
      case 'Y': return Letter(kCmdDsdd);
      case 'Z': return Letter(kCmdDshd);
      case 'F': return Letter(kCmdFree);
      case 'M': return Reserved();
      case 'E': return Erase();
      case 'V': return ImageFile();
      case 'U': return Ufd();
      case 'R': return Restore();
      case 'L': return DosDir();
      case 'I': return Init();
      case 'T': return Type();
      case 'D': ++s_; result_ = kCmdDir; return Operands();
      case 'C': return Copy();
      default: return Stop();  // no command letter: -11
    }
  }

 private:
  bool AtEnd() const { return *s_ == '\0'; }
  void SkipBlanks() {
    while (*s_ == ' ') ++s_;
  }
  // True when the next two characters are "/" and `letter` (any case).
  bool Switch(char letter) const { return s_[0] == '/' && Up(s_[1]) == letter; }
  // The switches of C and R: /B and /S, each at most once, in either order.
  void TakeSwitches() {
    for (;;) {
      if (Switch('B') && !(*stat_ & kStatBinary)) {
        *stat_ |= kStatBinary;
      } else if (Switch('S') && !(*stat_ & kStatTree)) {
        *stat_ |= kStatTree;
      } else {
        return;
      }
      s_ += 2;
    }
  }

  // Copies characters, upper-cased, up to a blank or the end of the line.
  bool CopyWord(Out& out) {
    for (; !AtEnd() && *s_ != ' '; ++s_)
      if (!out.Put(*s_)) return false;
    return true;
  }
  // Copies "[" and what follows up to a blank, the end or "]"; the "]" is
  // copied and consumed.  False without the "]".
  bool CopyDirectory() {
    for (; !AtEnd() && *s_ != ' ' && *s_ != ']'; ++s_)
      if (!from_.Put(*s_)) return false;
    if (*s_ != ']' || !from_.Put(']')) return false;
    ++s_;
    return true;
  }
  // A character followed by a colon is a drive; it must be a letter.  The
  // drive bit is set before the letter is checked.
  bool TakeDrive() {
    if (AtEnd() || s_[1] != ':') return true;
    *stat_ |= kStatDrive;
    if (!IsLetter(*s_)) return false;
    *dev_ = Up(*s_) - 'A';
    s_ += 2;
    return true;
  }
  // After a command letter: at the end of the line the command has no
  // operands (true, *done); otherwise a blank must follow.
  bool BlankOrEnd(bool* done) {
    *done = AtEnd();
    if (*done) return true;
    if (*s_ != ' ') return false;
    ++s_;
    SkipBlanks();
    *done = AtEnd();
    return true;
  }

  int Stop() {
    from_.Terminate();
    to_.Terminate();
    return result_;
  }
  int Fail() {
    result_ = kCmdInvalid;
    return Stop();
  }
  int Finish() {
    SkipBlanks();
    if (!AtEnd()) result_ = kCmdInvalid;
    return Stop();
  }

  int Letter(int code) {
    ++s_;
    result_ = code;
    return Finish();
  }
  // M: reserved; only its first operand character is kept.
  int Reserved() {
    ++s_;
    result_ = kCmdReserved;
    if (AtEnd()) return Stop();
    if (*s_ == ' ') ++s_;
    if (AtEnd()) return Stop();
    if (!to_.Put(*s_)) return Fail();
    return Stop();
  }
  int Erase() {
    ++s_;
    result_ = kCmdErase;
    if (*s_ != ' ') return Fail();
    ++s_;
    SkipBlanks();
    if (!TakeDrive() || !CopyWord(from_)) return Fail();
    return Finish();
  }
  int ImageFile() {
    ++s_;
    result_ = kCmdVirtual;
    SkipBlanks();
    if (!CopyWord(to_)) return Fail();
    return Finish();
  }
  int Ufd() {
    ++s_;
    SkipBlanks();
    if (*s_ != '[' && !TakeDrive()) return Fail();
    if (*s_ != '[') return Fail();
    result_ = kCmdUfd;
    if (!CopyDirectory()) return Fail();
    return Finish();
  }
  int Restore() {
    ++s_;
    if (Switch('D')) {
      result_ = kCmdRestoreImage;
      s_ += 2;
      SkipBlanks();
      if (!CopyWord(from_)) return Fail();
      return Finish();
    }
    result_ = kCmdRestore;
    TakeSwitches();
    bool done;
    if (!BlankOrEnd(&done)) return Fail();
    if (done) return Stop();
    if (!CopyWord(to_)) return Fail();
    SkipBlanks();
    if (AtEnd()) return Stop();
    if (!TakeDrive()) return Fail();
    if (*s_ != '[') return Finish();
    // A directory, or the full name of the one file restored: "[2,2]A.TXT".
    if (!CopyWord(from_) || !from_.Holds(']')) return Fail();
    return Finish();
  }
  int DosDir() {
    ++s_;
    result_ = kCmdDosDir;
    bool done;
    if (!BlankOrEnd(&done)) return Fail();
    if (done) return Stop();
    if (!CopyWord(to_)) return Fail();
    return Finish();
  }
  int Init() {
    ++s_;
    result_ = kCmdInit;
    SkipBlanks();
    for (; IsDigit(*s_); ++s_)
      if (!to_.Put(*s_)) return Fail();
    return Finish();
  }
  int Type() {
    ++s_;
    result_ = kCmdCopy;
    for (const char* c = "CON"; *c; ++c)
      if (!to_.Put(*c)) return Fail();
    *stat_ |= kStatDevice;
    bool done;
    if (!BlankOrEnd(&done)) return Fail();
    if (done) return Stop();
    if (!TakeDrive() || !CopyWord(from_)) return Fail();
    return Finish();
  }
  int Copy() {
    ++s_;
    if (Switch('D')) {
      result_ = kCmdSaveImage;
      s_ += 2;
      SkipBlanks();
      if (!CopyWord(to_)) return Fail();
      return Finish();
    }
    result_ = kCmdCopy;
    TakeSwitches();
    return Operands();
  }

  // The operands of D and C: an RSX specification with an optional drive,
  // then a host file (D) or directory (C).  A directory given to C always
  // ends in a backslash, so that it names a directory.
  int Operands() {
    bool done;
    if (!BlankOrEnd(&done)) return Fail();
    if (done) return Stop();
    if (!TakeDrive() || !CopyWord(from_)) return Fail();
    SkipBlanks();
    if (!CopyWord(to_)) return Fail();
    char last = to_.len() ? to_.last() : '\\';
    for (size_t i = 0; i < 5; ++i) {
      if (to_.Equals(nonf[i]) || to_.Equals(nonfs[i])) {
        *stat_ |= kStatDevice;
        last = '\\';
        break;
      }
    }
    if (result_ == kCmdCopy && last != '\\' && !to_.Put('\\')) return Fail();
    return Finish();
  }

  const char* s_;
  int* dev_;
  int* stat_;
  Out from_, to_;
  int result_ = kCmdInvalid;
};

// The start-up lines are stored shifted by kShift and shifted back as they
// are printed.
constexpr int kShift = 3;

template <size_t N>
struct StoredLine {
  consteval StoredLine(const char (&text)[N]) : c{} {
    for (size_t i = 0; i + 1 < N; ++i)
      c[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) + kShift);
  }
  unsigned char c[N];  // terminated by 0, which is not shifted
};

constexpr StoredLine kLine1("QUILLON copies files between RSX-11M Files-11 volumes and this system.");
constexpr StoredLine kLine2("A volume is a diskette (A:, B:, ...) or an image file of 512-byte blocks.");
constexpr StoredLine kLine3("V DISK.DSK connects the image file DISK.DSK; V alone disconnects it.");
constexpr StoredLine kLine4("X, S, Y, Z choose the diskette type: RX-50, SSDD, DSDD or DSHD.");
constexpr StoredLine kLine5("H lists every command.");
constexpr StoredLine kLine6("Ctrl-C at the QUILLON> prompt leaves the program.");

const unsigned char* const idd[6] = {kLine1.c, kLine2.c, kLine3.c, kLine4.c, kLine5.c, kLine6.c};

}  // namespace

int RSX_PARSE(const char* cmd, int* dev, char* from, size_t from_size, char* to,
              size_t to_size, int* stat, char* from_typed, char* to_typed) {
  return Parser(cmd, dev, from, from_size, to, to_size, stat, from_typed, to_typed).Run();
}

int RSX_PARSS(const char*, char*, char*) {
  for (const unsigned char* line : idd) {
    for (const unsigned char* c = line; *c; ++c) ConPrintf("%c", *c - kShift);
    ConPrintf("\n");
  }
  return 1;
}

}  // namespace quillon

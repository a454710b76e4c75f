#include "platform/line_editor.h"

#include <histedit.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quillon {
namespace {

// Keys bound beyond libedit's emacs defaults, as terminals send them.
const struct {
  const char* keys;
  const char* function;
} kBindings[] = {
    {"^U", "em-kill-line"},            // the whole line, as the terminal's kill key
    {"^R", "em-inc-search-prev"},      // search the lines typed before
    {"\\e[H", "ed-move-to-beg"},       // Home and End in their several forms
    {"\\e[F", "ed-move-to-end"},
    {"\\eOH", "ed-move-to-beg"},
    {"\\eOF", "ed-move-to-end"},
    {"\\e[1~", "ed-move-to-beg"},
    {"\\e[4~", "ed-move-to-end"},
    {"\\e[7~", "ed-move-to-beg"},
    {"\\e[8~", "ed-move-to-end"},
    {"\\e[3~", "ed-delete-next-char"},  // Delete
    {"^C", "quillon-interrupt"},
    {"^D", "quillon-end"},
    {"^Z", "quillon-suspend"},
};

// The program runs in the C locale.  The editor reads and shows the
// characters of the user's locale (LC_CTYPE, UTF-8 as a rule), so that a name
// with letters beyond ASCII is typed as it is; only while it edits.
class UserCharacters {
 public:
  explicit UserCharacters(locale_t user) : old_(user != nullptr ? uselocale(user) : nullptr) {}
  ~UserCharacters() {
    if (old_ != nullptr) uselocale(old_);
  }
  UserCharacters(const UserCharacters&) = delete;
  UserCharacters& operator=(const UserCharacters&) = delete;

 private:
  locale_t old_;
};

class EditLineEditor : public LineEditor {
 public:
  EditLineEditor() {
    history_ = history_init();
    if (history_ == nullptr) return;
    HistEvent ev;
    history(history_, &ev, H_SETSIZE, 1000);
    history(history_, &ev, H_SETUNIQUE, 1);
    const UserCharacters chars(user_ctype_);
    el_ = el_init("quillon", stdin, stdout, stderr);
    if (el_ == nullptr) return;
    el_set(el_, EL_CLIENTDATA, this);
    el_set(el_, EL_EDITOR, "emacs");
    el_set(el_, EL_PROMPT, &EditLineEditor::PromptText);
    el_set(el_, EL_HIST, history, history_);
    // Ctrl-C and Ctrl-Z reach the editor as keys.
    el_set(el_, EL_SETTY, "-d", "-isig", static_cast<char*>(nullptr));
    el_set(el_, EL_ADDFN, "quillon-interrupt", "Clear the line, or end on an empty one",
           &EditLineEditor::OnInterrupt);
    el_set(el_, EL_ADDFN, "quillon-end", "End on an empty line, else delete the next character",
           &EditLineEditor::OnEnd);
    el_set(el_, EL_ADDFN, "quillon-suspend", "Suspend the program", &EditLineEditor::OnSuspend);
    for (const auto& b : kBindings) el_set(el_, EL_BIND, b.keys, b.function, static_cast<char*>(nullptr));
  }

  ~EditLineEditor() override {
    if (el_ != nullptr) el_end(el_);
    if (history_ != nullptr) history_end(history_);
    if (user_ctype_ != nullptr) freelocale(user_ctype_);
  }
  EditLineEditor(const EditLineEditor&) = delete;
  EditLineEditor& operator=(const EditLineEditor&) = delete;

  // False when the editor could not be set up.
  bool ok() const { return el_ != nullptr && history_ != nullptr; }

  LineRead Read(const char* prompt, std::string* line) override {
    line->clear();
    prompt_ = prompt;
    interrupted_ = false;
    was_empty_ = false;
    if (tcgetattr(STDIN_FILENO, &line_mode_) != 0) return LineRead::kEnd;
    std::fflush(stdout);
    // The editor's mode before the prompt shows: keys typed as soon as it
    // appears are the editor's, not echoed by the terminal in line mode.
    el_set(el_, EL_PREP_TERM, 1);
    int count = 0;
    const char* text = nullptr;
    {
      const UserCharacters chars(user_ctype_);
      text = el_gets(el_, &count);
    }
    std::fflush(stdout);
    if (interrupted_) return was_empty_ ? LineRead::kInterrupted : LineRead::kCleared;
    if (text == nullptr || count <= 0) return LineRead::kEnd;
    line->assign(text, static_cast<size_t>(count));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    if (line->find_first_not_of(' ') != std::string::npos) {
      HistEvent ev;
      history(history_, &ev, H_ENTER, line->c_str());
      if (!file_.empty()) history(history_, &ev, H_SAVE, file_.c_str());
    }
    return LineRead::kLine;
  }

  void UseHistoryFile(const std::string& path, size_t keep) override {
    file_ = path;
    HistEvent ev;
    history(history_, &ev, H_SETSIZE, static_cast<int>(keep));
    if (!file_.empty()) history(history_, &ev, H_LOAD, file_.c_str());
  }

 private:
  static EditLineEditor* Of(EditLine* el) {
    void* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    return static_cast<EditLineEditor*>(self);
  }

  static char* PromptText(EditLine* el) { return const_cast<char*>(Of(el)->prompt_); }

  // Ctrl-C: the reading ends here, after "^C" at the end of the line and a
  // line end, as shells show it; Read() tells an empty line from one with
  // text and drops what it holds.
  static unsigned char OnInterrupt(EditLine* el, int) {
    EditLineEditor* self = Of(el);
    const LineInfo* li = el_line(el);
    self->interrupted_ = true;
    self->was_empty_ = li->lastchar == li->buffer;
    el_cursor(el, static_cast<int>(li->lastchar - li->cursor));
    el_insertstr(el, "^C");
    el_push(el, "\n");  // the editor's own line end moves below the line
    return CC_REFRESH;
  }

  // Ctrl-D: on an empty line the end of input (the caller ends the line);
  // in a line it deletes the character under the cursor, as Delete does.
  static unsigned char OnEnd(EditLine* el, int) {
    const LineInfo* li = el_line(el);
    if (li->lastchar == li->buffer) return CC_EOF;
    if (li->cursor == li->lastchar) return CC_NORM;
    el_cursor(el, 1);
    el_deletestr(el, 1);
    return CC_REFRESH;
  }

  // Ctrl-Z: the terminal in its line mode while the program is stopped, the
  // editor's mode and the line again once it goes on.
  static unsigned char OnSuspend(EditLine* el, int) {
    EditLineEditor* self = Of(el);
    struct termios editing;
    if (tcgetattr(STDIN_FILENO, &editing) != 0) return CC_NORM;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &self->line_mode_);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    raise(SIGTSTP);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    return CC_REDISPLAY;
  }

  EditLine* el_ = nullptr;
  History* history_ = nullptr;
  locale_t user_ctype_ = newlocale(LC_CTYPE_MASK, "", nullptr);
  const char* prompt_ = "";
  bool interrupted_ = false;
  bool was_empty_ = false;
  struct termios line_mode_ {};
  std::string file_;
};

// mkdir -p with mode 0700 for the directories of `path`.
void MakeParents(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string dir = path.substr(0, at);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

LineEditor* TerminalLineEditor() {
  static LineEditor* editor = [] {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return static_cast<EditLineEditor*>(nullptr);
    auto* e = new EditLineEditor;  // lives until the program ends
    if (e->ok()) return e;
    delete e;
    return static_cast<EditLineEditor*>(nullptr);
  }();
  return editor;
}

std::string HistoryFilePath() {
  if (const char* named = std::getenv("QUILLON_HISTORY")) return named;
  std::string path;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    path = std::string(state) + "/quillon/history";
  } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    path = std::string(home) + "/.local/state/quillon/history";
  }
  if (!path.empty()) MakeParents(path);
  return path;
}

}  // namespace quillon

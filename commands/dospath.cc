#include "commands/dospath.h"

#include <string>

#include "platform/hostfs.h"

namespace quillon {
namespace {

// The length of the directory part of `text`: up to and including its last
// separator.
size_t DirectoryEnd(const std::string& text) {
  const size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace

DosPattern SplitDosPath(const char* p, const char* typed) {
  const std::string all = p;
  const std::string as_typed = typed != nullptr ? typed : all;
  DosPattern r;
  const size_t end = DirectoryEnd(all);
  r.dir = all.substr(0, end);
  r.files = all.substr(end);
  r.typed_dir = as_typed.substr(0, DirectoryEnd(as_typed));
  // A directory named without a separator behind it: the separator already
  // in the text, or "\".
  if (!r.files.empty() && r.files.find_first_of("*%?") == std::string::npos &&
      Fs().IsDirectory(as_typed)) {
    const char sep = end != 0 ? all[end - 1] : '\\';
    r.dir = all + sep;
    r.typed_dir = as_typed + sep;
    r.files.clear();
  }
  if (r.files.empty()) r.files = "*.*";
  return r;
}

std::string WithPoint(const std::string& name) {
  return name.find('.') == std::string::npos ? name + "." : name;
}

}  // namespace quillon

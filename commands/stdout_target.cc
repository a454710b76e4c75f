#include "commands/stdout_target.h"

#include "platform/console.h"

namespace quillon {

std::string StandardOutputName(const std::string& typed) {
  std::string name = typed;
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return name;
}

bool NamesStandardOutput(const std::string& typed) {
  if (!FailuresApart()) return false;
  const std::string name = StandardOutputName(typed);
  return name == "-" || name == "/dev/stdout";
}

}  // namespace quillon

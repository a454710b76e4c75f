#include "commands/tree_names.h"

#include <cstdio>

namespace quillon {
namespace {

constexpr size_t kNameMax = 9;
constexpr size_t kTypeMax = 3;

bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// The reason a part of a name holds a character RSX does not take, or
// empty.
std::string BadCharacter(const std::string& part) {
  for (char c : part) {
    if (IsAlnum(c)) continue;
    const unsigned char u = static_cast<unsigned char>(c);
    char text[48];
    if (u >= 0x21 && u < 0x7f) {
      std::snprintf(text, sizeof text, "\"%c\" is not a letter or digit", c);
    } else {
      std::snprintf(text, sizeof text, "character 0x%02X is not a letter or digit", u);
    }
    return text;
  }
  return "";
}

// Three octal digits as a number.
unsigned Octal3(std::string_view s) {
  return static_cast<unsigned>((s[0] - '0') * 64 + (s[1] - '0') * 8 + (s[2] - '0'));
}

// The version of a ";N" suffix (text after the ';'), 0 when it is none.
unsigned ParseVersion(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  unsigned v = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return 0;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v <= kMaxRsxVersion ? v : 0;
}

}  // namespace

std::string FolderName(std::string_view dir_file) { return std::string(dir_file); }

std::string FolderName(unsigned group, unsigned member) {
  char text[16];
  std::snprintf(text, sizeof text, "%03o%03o", group & 0377u, member & 0377u);
  return text;
}

std::string ParseFolderName(std::string_view folder, TreeDirectory* out) {
  const std::string up = Upper(folder);
  if (up.empty()) return "empty name";
  if (up.size() > kNameMax) return "name longer than 9 characters";
  std::string bad = BadCharacter(up);
  if (!bad.empty()) return bad;
  *out = TreeDirectory{};
  out->file = up;
  bool octal = up.size() == 6;
  for (size_t i = 0; octal && i < 6; ++i) octal = IsOctal(up[i]);
  if (octal && Octal3(up.substr(0, 3)) <= 0377 && Octal3(up.substr(3)) <= 0377) {
    out->numbered = true;
    out->group = Octal3(up.substr(0, 3));
    out->member = Octal3(up.substr(3));
    char text[16];
    std::snprintf(text, sizeof text, "[%o,%o]", out->group, out->member);
    out->spec = text;
  } else {
    out->spec = "[" + up + "]";
  }
  return "";
}

std::string HostFileName(std::string_view name, std::string_view type, unsigned version,
                         bool with_version) {
  std::string out(name);
  if (!type.empty()) {
    out += '.';
    out += type;
  }
  if (with_version) {
    out += ';';
    out += std::to_string(version);
  }
  return out;
}

std::string RsxName::Spec() const {
  std::string out = name + "." + type;
  if (version != 0) {
    out += ';';
    out += std::to_string(version);
  }
  return out;
}

std::string ParseHostName(std::string_view host, RsxName* out) {
  std::string up = Upper(host);
  if (up.empty()) return "empty name";
  if (up[0] == '.') return "it begins with a point";
  unsigned version = 0;
  const size_t semi = up.rfind(';');
  if (semi != std::string::npos) {
    version = ParseVersion(std::string_view(up).substr(semi + 1));
    if (version == 0) return "the version after \";\" is not a number from 1 to 32767";
    up.resize(semi);
  }
  const size_t point = up.find('.');
  if (point != std::string::npos && up.find('.', point + 1) != std::string::npos)
    return "more than one point";
  std::string name = up.substr(0, point);
  std::string type = point == std::string::npos ? "" : up.substr(point + 1);
  if (name.empty()) return "empty name";
  std::string bad = BadCharacter(name);
  if (bad.empty()) bad = BadCharacter(type);
  if (!bad.empty()) return bad;
  if (name.size() > kNameMax) return "name longer than 9 characters";
  if (type.size() > kTypeMax) return "type longer than 3 characters";
  *out = RsxName{name, type, version};
  return "";
}

}  // namespace quillon

#include "commands/manifest.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "commands/messages.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/hostfs.h"
#include "platform/hostnames.h"
#include "volume/layout.h"

namespace quillon {

const char* const kManifestName = "QUILLON-MANIFEST.TXT";

namespace {

constexpr size_t kFields = 14;
// A manifest larger than this is no manifest of a volume.
constexpr int64_t kMaxManifest = int64_t{64} << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// A date and time of a header as "DDMMMYY.HHMMSS", or "-" when the date
// is unset (NULs, blanks or anything else that is no date text).
std::string DateText(const char* date, const char* time) {
  for (int i = 0; i < hdr::kCrdtSize; ++i)
    if (!IsAlnum(date[i])) return "-";
  for (int i = 0; i < hdr::kCrtiSize; ++i)
    if (!IsDigit(time[i])) return "-";
  return std::string(date, hdr::kCrdtSize) + "." + std::string(time, hdr::kCrtiSize);
}

bool ParseDate(const std::string& s, char* date, char* time) {
  std::memset(date, 0, hdr::kCrdtSize);
  std::memset(time, 0, hdr::kCrtiSize);
  if (s == "-") return true;
  if (s.size() != hdr::kCrdtSize + 1 + hdr::kCrtiSize || s[hdr::kCrdtSize] != '.') return false;
  for (int i = 0; i < hdr::kCrdtSize; ++i)
    if (!IsAlnum(s[static_cast<size_t>(i)])) return false;
  for (size_t i = hdr::kCrdtSize + 1; i < s.size(); ++i)
    if (!IsDigit(s[i])) return false;
  std::memcpy(date, s.data(), hdr::kCrdtSize);
  std::memcpy(time, s.data() + hdr::kCrdtSize + 1, hdr::kCrtiSize);
  return true;
}

// An unsigned number of the given base, at most `most`.
bool Number(const std::string& s, int base, unsigned long most, unsigned long* out) {
  if (s.empty() || s.size() > 12) return false;
  unsigned long v = 0;
  for (char c : s) {
    const int d = IsDigit(c) ? c - '0' : -1;
    if (d < 0 || d >= base) return false;
    v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
  }
  if (v > most) return false;
  *out = v;
  return true;
}

bool Hex(const std::string& s, uint8_t* out, size_t n) {
  if (s.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned v = 0;
    if (std::sscanf(s.substr(2 * i, 2).c_str(), "%2x", &v) != 1 ||
        !std::isxdigit(static_cast<unsigned char>(s[2 * i])) ||
        !std::isxdigit(static_cast<unsigned char>(s[2 * i + 1])))
      return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

bool Owner(const std::string& s, uint8_t* group, uint8_t* member) {
  const size_t comma = s.find(',');
  if (s.size() < 5 || s.front() != '[' || s.back() != ']' || comma == std::string::npos) return false;
  unsigned long g = 0, m = 0;
  if (!Number(s.substr(1, comma - 1), 8, 0377, &g) ||
      !Number(s.substr(comma + 1, s.size() - comma - 2), 8, 0377, &m))
    return false;
  *group = static_cast<uint8_t>(g);
  *member = static_cast<uint8_t>(m);
  return true;
}

std::string Key(const std::string& folder, const std::string& host_name) {
  return UpperCase(folder) + "/" + UpperCase(host_name);
}

}  // namespace

std::string FormatEntry(const ManifestEntry& e) {
  const HeaderStamp& s = e.stamp;
  std::string ufat;
  for (uint8_t b : s.ufat) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    ufat += hex;
  }
  return Format("%s %s %u %s %u %u %u %s %s %s %u [%o,%o] %06o %s", e.folder.c_str(),
                e.host_name.c_str(), e.version, e.text ? "text" : "binary", s.ufat[0], s.ufat[1],
                static_cast<unsigned>(s.ufat[2] | s.ufat[3] << 8), ufat.c_str(),
                DateText(s.crdt, s.crti).c_str(), DateText(s.rvdt, s.rvti).c_str(), s.rvno,
                s.group, s.member, s.protection, e.contiguous ? "yes" : "no");
}

std::string ParseEntry(const std::string& line, ManifestEntry* out) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string w; in >> w;) f.push_back(w);
  if (f.size() != kFields) return "expected " + std::to_string(kFields) + " fields";
  ManifestEntry e;
  HeaderStamp& s = e.stamp;
  unsigned long v = 0, rtyp = 0, ratt = 0, rsiz = 0, rvno = 0, pro = 0;
  e.folder = f[0];
  e.host_name = f[1];
  if (!Number(f[2], 10, 32767, &v) || v == 0) return "bad version";
  e.version = static_cast<unsigned>(v);
  if (f[3] != "text" && f[3] != "binary") return "mode is neither text nor binary";
  e.text = f[3] == "text";
  if (!Number(f[4], 10, 255, &rtyp) || !Number(f[5], 10, 255, &ratt) ||
      !Number(f[6], 10, 65535, &rsiz))
    return "bad record type, attributes or size";
  s.has_ufat = Hex(f[7], s.ufat, sizeof s.ufat);
  if (!s.has_ufat) return "bad user attribute area";
  s.ufat[0] = static_cast<uint8_t>(rtyp);
  s.ufat[1] = static_cast<uint8_t>(ratt);
  s.ufat[2] = static_cast<uint8_t>(rsiz & 0xFF);
  s.ufat[3] = static_cast<uint8_t>(rsiz >> 8);
  if (!ParseDate(f[8], s.crdt, s.crti) || !ParseDate(f[9], s.rvdt, s.rvti)) return "bad date";
  s.has_dates = true;
  if (!Number(f[10], 10, 65535, &rvno)) return "bad revision count";
  s.rvno = static_cast<word>(rvno);
  if (!Owner(f[11], &s.group, &s.member)) return "bad owner";
  if (!Number(f[12], 8, 0177777, &pro)) return "bad protection";
  s.protection = static_cast<word>(pro);
  if (f[13] != "yes" && f[13] != "no") return "contiguous is neither yes nor no";
  e.contiguous = f[13] == "yes";
  s.not_contiguous = !e.contiguous;
  *out = e;
  return "";
}

void TreeManifest::Add(const ManifestEntry& e) { entries_[Key(e.folder, e.host_name)] = e; }

const ManifestEntry* TreeManifest::Find(const std::string& folder, const std::string& host_name) const {
  auto it = entries_.find(Key(folder, host_name));
  return it == entries_.end() ? nullptr : &it->second;
}

void TreeManifest::Read(const std::string& path, const std::string& shown) {
  std::unique_ptr<HostFile> in = Fs().Open(path, OpenMode::kRead);
  if (!in) return;
  std::string all;
  char chunk[65536];
  for (long n; (n = in->Read(chunk, sizeof chunk)) > 0;) {
    all.append(chunk, static_cast<size_t>(n));
    if (static_cast<int64_t>(all.size()) > kMaxManifest) break;
  }
  std::istringstream lines(all);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    ManifestEntry e;
    const std::string why = ParseEntry(line, &e);
    if (why.empty()) {
      Add(e);
    } else {
      ConFailf("%s line %d: %s, line ignored\n", shown.c_str(), number, why.c_str());
    }
  }
}

bool TreeManifest::Write(const std::string& path, const std::string& shown) const {
  std::string all =
      "# folder name version mode rtyp ratt rsiz ufat created revised rvno owner protection "
      "contiguous\n";
  for (const auto& [key, e] : entries_) all += FormatEntry(e) + "\n";
  std::unique_ptr<HostFile> out = Fs().Open(path, OpenMode::kCreate);
  if (!out) {
    ConFail(OpeningError(msg2, shown, Fs().OpenError()));
    return false;
  }
  if (out->Write(all.data(), all.size()) != static_cast<long>(all.size())) {
    ConFail(msg6);
    return false;
  }
  return true;
}

}  // namespace quillon

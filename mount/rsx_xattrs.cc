#include "mount/rsx_xattrs.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/format.h"

namespace quillon {
namespace {

constexpr char kPrefix[] = "user.rsx.";

// Record type: bits 0-3 of the first byte, organisation bits 4-7.
constexpr uint8_t kTypeMask = 0x0F;
constexpr int kOrgShift = 4;
const char* const kTypes[] = {"undefined", "fixed", "variable", "vfc", "stream"};
const char* const kOrgs[] = {"sequential", "relative", "indexed"};
// Record attributes, bit by bit.
const char* const kAttrs[] = {"fortran-cc", "implied-cc", "print-cc", "no-span"};
// Protection: four bits per class (system in the lowest), a set bit denies.
const char kAccess[] = "RWED";
constexpr int kClasses = 4;

std::string Named(unsigned v, const char* const* names, size_t count) {
  return v < count ? names[v] : Format("%u", v);
}

std::string Words(unsigned bits, const char* const* names, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    if (!(bits & (1u << i))) continue;
    if (!s.empty()) s += ',';
    s += names[i];
  }
  return s.empty() ? "none" : s;
}

std::string Protection(word p) {
  std::string s = "[";
  for (int c = 0; c < kClasses; ++c) {
    if (c) s += ',';
    for (int b = 0; b < 4; ++b)
      if (!(p >> (4 * c + b) & 1)) s += kAccess[b];
  }
  return s + "]";
}

std::string Stamp(const char* d, const char* t) {
  return Format("%c%c-%c%c%c-%c%c %c%c:%c%c:%c%c", d[0], d[1], d[2], d[3], d[4], d[5], d[6], t[0],
                t[1], t[2], t[3], t[4], t[5]);
}

std::string Characteristics(uint8_t ucha) {
  std::string s = (ucha & hdr::kContiguous) ? "contiguous" : "";
  if (ucha & hdr::kLocked) s += s.empty() ? "locked" : ",locked";
  return s.empty() ? "none" : s;
}

bool Revised(const FileInfo& f) { return f.rvdt[0] != '\0' && f.rvdt[0] != ' '; }

const char* const kNames[] = {
    "file_id",     "version",         "owner",   "protection", "record_type",
    "organization", "record_attributes", "record_size", "characteristics", "blocks",
    "created",     "revised",         "attributes",
};

bool Value(const FileInfo& f, const std::string& key, std::string* v) {
  if (key == "file_id") *v = Format("%u,%u", f.fid, f.seq);
  else if (key == "version") *v = Format("%u", f.version);
  else if (key == "owner") *v = Format("[%o,%o]", f.owner_group, f.owner_member);
  else if (key == "protection") *v = Protection(f.protection);
  else if (key == "record_type") *v = Named(f.rtyp & kTypeMask, kTypes, std::size(kTypes));
  else if (key == "organization") *v = Named(f.rtyp >> kOrgShift, kOrgs, std::size(kOrgs));
  else if (key == "record_attributes") *v = Words(f.ratt, kAttrs, std::size(kAttrs));
  else if (key == "record_size") *v = Format("%u", f.rsiz);
  else if (key == "characteristics") *v = Characteristics(f.ucha);
  else if (key == "blocks") *v = Format("%u/%u", f.ltbk, f.hibk);
  else if (key == "created") *v = Stamp(f.crdt, f.crti);
  else if (key == "revised" && Revised(f)) *v = Stamp(f.rvdt, f.rvti);
  else if (key == "attributes") {
    v->clear();
    for (uint8_t b : f.ufat) *v += Format("%02x", b);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string XattrNames(const FileInfo& info) {
  std::string all;
  for (const char* n : kNames) {
    std::string v;
    if (!Value(info, n, &v)) continue;
    all += kPrefix;
    all += n;
    all += '\0';
  }
  return all;
}

bool XattrValue(const FileInfo& info, const std::string& name, std::string* value) {
  if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  return Value(info, name.substr(sizeof kPrefix - 1), value);
}

}  // namespace quillon

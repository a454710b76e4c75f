#include "platform/hostnames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <map>

namespace quillon {
namespace {

// The names of one host directory by their upper-case form (the first in
// byte order for each).  Looking up a name that does not exist reads the
// whole directory, and a copy of many files into one directory does that
// for every file; so the last directory read is kept for the rest of the
// command, keyed by its identity and modification time, and kept current
// for the files created here.  (Timestamps are coarse: a change by another
// process in the same tick as one of ours may go unseen until the next
// command, as with any concurrent change to the directory.)
struct DirListing {
  bool valid = false;
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  std::map<std::string, std::string> by_upper;
};
DirListing g_listing;

bool SameDir(const DirListing& l, const std::string& dir, const struct stat& st) {
  return l.valid && l.dir == dir && l.dev == st.st_dev && l.ino == st.st_ino &&
         l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

const DirListing* Listing(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (SameDir(g_listing, dir, st)) return &g_listing;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  g_listing = DirListing{true, dir, st.st_dev, st.st_ino, st.st_mtim, {}};
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    auto [it, added] = g_listing.by_upper.emplace(UpperCase(n), n);
    if (!added && n < it->second) it->second = n;
  }
  ::closedir(d);
  return &g_listing;
}

// Finds `name` in directory `dir`: the name as typed, then its upper-case
// form, then a match without regard to case (the first in byte order).
// Empty when none.
std::string FindEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  const std::string upper = UpperCase(name);
  if (upper != name && ::lstat((dir + "/" + upper).c_str(), &st) == 0) return upper;
  const DirListing* l = Listing(dir);
  if (l == nullptr) return {};
  auto it = l->by_upper.find(UpperCase(name));
  return it == l->by_upper.end() ? std::string() : it->second;
}

// The directory of a host path ("." for none) and its last name.
std::string ParentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string(1, '.');
  return slash == 0 ? std::string(1, '/') : path.substr(0, slash);
}

std::string LastName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name a DOS directory search can deliver: 8.3, printable, none of the
// characters DOS forbids.
bool ValidDosName(const std::string& n) {
  static const char kForbidden[] = "\"*+,/:;<=>?[\\]| ";
  size_t dot = n.find('.');
  size_t base = dot == std::string::npos ? n.size() : dot;
  if (base < 1 || base > 8) return false;
  if (dot != std::string::npos) {
    size_t ext = n.size() - dot - 1;
    if (ext < 1 || ext > 3 || n.find('.', dot + 1) != std::string::npos) return false;
  }
  for (char c : n) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) return false;
    if (c != '.' && std::strchr(kForbidden, c) != nullptr) return false;
  }
  return true;
}

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool IsDeviceName(std::string_view name) {
  std::string u = UpperCase(name);
  if (!u.empty() && u.back() == ':') u.pop_back();
  return u == "CON" || u == "PRN" || u == "LPT1" || u == "LPT2" || u == "NUL";
}

void ForgetDirectoryListings() { g_listing.valid = false; }

void NoteCreated(const std::string& path, bool listing_was_current) {
  if (!listing_was_current) return;
  const std::string name = LastName(path);
  struct stat st;
  if (::stat(ParentDir(path).c_str(), &st) != 0) {
    g_listing.valid = false;
    return;
  }
  auto [it, added] = g_listing.by_upper.emplace(UpperCase(name), name);
  if (!added && name < it->second) it->second = name;
  g_listing.mtime = st.st_mtim;
}

bool ListingIsCurrentFor(const std::string& path) {
  const std::string dir = ParentDir(path);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && SameDir(g_listing, dir, st);
}

std::string HostPath(std::string_view dos) {
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  size_t i = 0;
  const bool absolute = !dos.empty() && (dos[0] == '\\' || dos[0] == '/');
  if (absolute) i = 1;
  std::string path(absolute ? 1 : 0, '/');
  std::vector<std::string> parts;
  std::string cur;
  for (; i <= dos.size(); ++i) {
    if (i == dos.size() || dos[i] == '\\' || dos[i] == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(dos[i]);
    }
  }
  for (const std::string& part : parts) {
    std::string found = FindEntry(path.empty() ? "." : path, part);
    const std::string comp = found.empty() ? UpperCase(part) : found;
    if (path.empty()) {
      path = comp;
    } else {
      if (path.back() != '/') path += '/';
      path += comp;
    }
  }
  return path;
}

std::vector<FoundFile> FindDosFiles(std::string_view dos_dir) {
  std::vector<FoundFile> found;
  std::string dir = HostPath(dos_dir);
  std::string open_dir = dir.empty() ? "." : dir;
  DIR* d = ::opendir(open_dir.c_str());
  if (d == nullptr) return found;
  // Counted first, so that a directory of thousands of files is held once,
  // never twice while the list grows.
  size_t count = 0;
  while (::readdir(d) != nullptr) ++count;
  ::rewinddir(d);
  found.reserve(count);
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (!ValidDosName(n)) continue;
    std::string host = dir.empty() ? n : (dir == "/" ? "/" + n : dir + "/" + n);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) >= (uint64_t{1} << 32)) continue;
    found.push_back(FoundFile{UpperCase(n), static_cast<uint32_t>(st.st_size), host});
  }
  ::closedir(d);
  // Sorted in place: no two entries have the same host path, so the order
  // is total and needs no stable sort (and its buffer of half the list).
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    return a.name != b.name ? a.name < b.name : a.host_path < b.host_path;
  });
  return found;
}

}  // namespace quillon
